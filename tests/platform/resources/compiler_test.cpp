// The resource compiler on lists and pixel maps with faults: each is refused
// with the line and the fault named, and no table is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "temp_dir.h"

namespace {

// Runs the resource compiler as a separate program and judges it by its status, its error text and
// the files it leaves. Compile writes the list into the test's temporary folder, starts the
// program that VANTOR_RC names and returns the status with what went to standard error. Faulty
// inputs are rows of a parameterised test, each with a part of the expected message; the last test
// gives a good list and looks into the table and the dependency file.
struct Outcome {
    // The value std::system returns, which need not be the bare exit code, so compare it only with
    // 0.
    int status;
    std::string errors;
};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Outcome Compile(const TempDir& dir, const std::string& list) {
    Write(dir.file("resources.list"), list);
    // The single quotes keep a path with spaces whole in the shell, so the paths themselves must
    // hold no single quote.
    const std::string command = std::string("'") + VANTOR_RC + "' '" + dir.file("resources.list") +
                                "' '" + dir.file("out.cpp") + "' '" + dir.file("out.d") + "' 2>'" +
                                dir.file("errors.txt") + "'";
    const int status = std::system(command.c_str());
    return {status, Read(dir.file("errors.txt"))};
}

// A sound 2 by 2 picture: both characters are in the palette and each row has two. Rows that test
// the list use it, so the list holds the only fault.
constexpr const char* kIcon = "palette\n. none\nk #000000\npicture 2 2\n.k\nk.\n";

struct BadInput {
    const char* what;
    const char* list;
    const char* icon; // written as a.icon
    const char* message;
};

class CompilerFaults : public ::testing::TestWithParam<BadInput> {};

TEST_P(CompilerFaults, AreRefusedWithTheLine) {
    TempDir dir;
    const BadInput& bad = GetParam();
    Write(dir.file("a.icon"), bad.icon);
    const Outcome run = Compile(dir, bad.list);
    EXPECT_NE(run.status, 0) << bad.what;
    EXPECT_NE(run.errors.find(bad.message), std::string::npos) << bad.what << ": " << run.errors;
    // The folder is new for each row, so a table found here could only come from this run.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.cpp"))) << bad.what;
}

INSTANTIATE_TEST_SUITE_P(
    Resources, CompilerFaults,
    ::testing::Values(
        BadInput{"unknown kind", "# ok\nsound 1 a.wav\n", kIcon, "line 2: unknown kind 'sound'"},
        BadInput{"id out of range", "icon 70000 a.icon\n", kIcon, "line 1: expected a name"},
        BadInput{"id zero", "icon 0 a.icon\n", kIcon, "line 1: expected a name"},
        BadInput{"bad name", "icon my-icon a.icon\n", kIcon, "line 1: expected a name"},
        BadInput{"missing file", "image 5 nothing.png\n", kIcon, "line 1: cannot read"},
        BadInput{"two files", "icon 5 a.icon b.icon\n", kIcon, "line 1: expected one file"},
        BadInput{"used twice", "icon 5 a.icon\nicon 5 a.icon\n", kIcon,
                 "line 2: this name is used"},
        BadInput{"string twice", "string 5 \"a\"\nstring 5 \"b\"\n", kIcon, "line 2: string 5"},
        BadInput{"unquoted string", "string 5 hello\n", kIcon, "line 1: expected a text"},
        BadInput{"unterminated string", "string 5 \"hello\n", kIcon, "line 1: expected a text"},
        BadInput{"bad escape", "string 5 \"a\\qb\"\n", kIcon, "line 1: expected a text"},
        BadInput{"named string", "string HELLO \"a\"\n", kIcon, "line 1: strings are numbered"},
        BadInput{"not UTF-8", "string 5 \"\xC3\x28\"\n", kIcon, "line 1: the text is not UTF-8"},
        BadInput{"short row", "icon 5 a.icon\n", "palette\n. none\npicture 2 2\n..\n.\n",
                 "a.icon, line 5: a row of 1 pixels"},
        BadInput{"unknown colour", "icon 5 a.icon\n", "palette\n. none\npicture 1 1\nx\n",
                 "line 4: character 'x' is not in the palette"},
        BadInput{"too few rows", "icon 5 a.icon\n", "palette\n. none\npicture 1 2\n.\n",
                 "too few rows"},
        BadInput{"bad colour", "icon 5 a.icon\n", "palette\n. #12345\npicture 1 1\n.\n",
                 "line 2: a palette entry"},
        BadInput{"huge picture", "icon 5 a.icon\n", "palette\n. none\npicture 5000 1\n.\n",
                 "line 3: 'picture' takes"},
        BadInput{"no picture", "icon 5 a.icon\n", "palette\n. none\n", "no picture"}));

TEST(Compiler, WritesATableAndItsDependencies) {
    TempDir dir;
    Write(dir.file("a.icon"), kIcon);
    // The length is given because a C string would end at the first null byte and leave the file
    // empty.
    Write(dir.file("blob.bin"), std::string("\0\1\2", 3));
    const Outcome run = Compile(dir, "icon 5 a.icon\ndata BLOB 7 blob.bin\nstring 3 \"tre\"\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string source = Read(dir.file("out.cpp"));
    EXPECT_NE(source.find("vantor_resource_table"), std::string::npos);
    const std::string deps = Read(dir.file("out.d"));
    EXPECT_NE(deps.find("a.icon"), std::string::npos);
    EXPECT_NE(deps.find("blob.bin"), std::string::npos);
    // The list is a dependency as well as the files it names.
    EXPECT_NE(deps.find("resources.list"), std::string::npos);
}

} // namespace
