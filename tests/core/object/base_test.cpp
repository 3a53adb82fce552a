#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <platform/kernel.h>

#include "Mox_Base.h"
#include "Mox_Land.h"
#include "test_text.h"

namespace {

// Reaches the protected parts of Mox_Base.
class OpenBase : public Mox_Base {
public:
    explicit OpenBase(Mox_Base* parent = nullptr) : Mox_Base(parent) {}
    using Mox_Base::GetPath;
    using Mox_Base::SetIdentity;
    Mox_Base* Parent() const { return m_pParent; }
};

// Answers another name through the virtual Features.
class Renamed : public Mox_Base {
public:
    Renamed() : Mox_Base(nullptr) {}
    void* Features(long code, void* data) override {
        return code == 1 ? const_cast<char*>("Renamed") : Mox_Base::Features(code, data);
    }
};

void SetVantorPath(const char16_t* path) {
    std::u16string text(path);
    // copy adds no terminator, hence the next line. The caller must pass a text that fits the
    // array with its zero.
    text.copy(Mox_Base::VantorPath, text.size());
    Mox_Base::VantorPath[text.size()] = 0;
}

TEST(MoxBase, FreshObjectHasTheBaseIdentity) {
    Mox_Base object(nullptr);
    EXPECT_STREQ(object.GetName(), "Mox_Base");
    EXPECT_STREQ(object.GetVersion(), "4.0.4.5-0");
    EXPECT_EQ(object.GetKind(), 0);
}

TEST(MoxBase, FeaturesAnswersNameVersionAndKind) {
    OpenBase object;
    object.SetIdentity("eThing", "1.2.3.4-0", MOX_KIND_SERVICE);
    EXPECT_STREQ(static_cast<const char*>(object.Features(1, nullptr)), "eThing");
    EXPECT_STREQ(static_cast<const char*>(object.Features(6, nullptr)), "1.2.3.4-0");
    EXPECT_EQ(reinterpret_cast<long>(object.Features(8, nullptr)), MOX_KIND_SERVICE);
    // These codes answer null, not an empty text, so a caller has to check before using the result
    // as a string.
    for (long code : {0L, 2L, 3L, 5L, 7L, 9L, -1L})
        EXPECT_EQ(object.Features(code, nullptr), nullptr) << "code " << code;
}

TEST(MoxBase, GetNameGoesThroughTheVirtualFeatures) {
    Renamed object;
    EXPECT_STREQ(object.GetName(), "Renamed");
    EXPECT_STREQ(object.GetVersion(), "4.0.4.5-0");
}

TEST(MoxBase, SetupInitAndCmdAnswerOneForAnyCode) {
    Mox_Base object(nullptr);
    for (long code : {-5L, 0L, 1L, 2L, 3L, 5L, 6L, 99L, 12345L}) {
        EXPECT_EQ(object.Setup(code, nullptr), 1) << "code " << code;
        EXPECT_EQ(object.Init(code, nullptr), 1) << "code " << code;
        EXPECT_EQ(object.cmd(code, nullptr), 1) << "code " << code;
    }
}

TEST(MoxBase, Cmd3RegistersWithTheParentAndAnswersOneEvenWhenRefused) {
    Mox_Land registry;
    OpenBase object(&registry);
    EXPECT_EQ(object.cmd(3, nullptr), 1);
    EXPECT_EQ(registry.cmd(13, nullptr), 2);
    EXPECT_EQ(registry.FindObject("Mox_Base"), &object);

    std::vector<OpenBase> more(Mox_Land::MaxObjects - 2, OpenBase(&registry));
    for (auto& other : more)
        other.cmd(3, nullptr);
    ASSERT_EQ(registry.cmd(13, nullptr), Mox_Land::MaxObjects);
    OpenBase refused(&registry);
    EXPECT_EQ(refused.cmd(3, nullptr), 1);
    EXPECT_EQ(registry.cmd(13, nullptr), Mox_Land::MaxObjects);
}

TEST(MoxBase, Cmd5DoesNothingWithAParent) {
    Mox_Land registry;
    OpenBase object(&registry);
    EXPECT_EQ(object.cmd(5, nullptr), 1);
    EXPECT_EQ(registry.cmd(13, nullptr), 1);
}

TEST(MoxBase, CopyAndAssignmentTakeParentTextsAndKind) {
    Mox_Land registry;
    OpenBase original(&registry);
    original.SetIdentity("eOriginal", "9.9.9.9-9", MOX_KIND_ARCHIVE);

    OpenBase copy(original);
    EXPECT_EQ(copy.Parent(), &registry);
    EXPECT_STREQ(copy.GetName(), "eOriginal");
    EXPECT_STREQ(copy.GetVersion(), "9.9.9.9-9");
    EXPECT_EQ(copy.GetKind(), MOX_KIND_ARCHIVE);

    // Starts with no parent and the base identity, so the values checked below must come from the
    // assignment.
    OpenBase assigned;
    assigned = original;
    EXPECT_EQ(assigned.Parent(), &registry);
    EXPECT_STREQ(assigned.GetName(), "eOriginal");
    EXPECT_STREQ(assigned.GetVersion(), "9.9.9.9-9");
    EXPECT_EQ(assigned.GetKind(), MOX_KIND_ARCHIVE);
}

TEST(MoxBase, LongNamesAndVersionsAreCutAtFiftyCharacters) {
    OpenBase object;
    // 80 is far over the limit; 51 is one over, and would catch a cut placed one character late.
    std::string name(80, 'n');
    std::string version(51, 'v');
    object.SetIdentity(name.c_str(), version.c_str(), 1);
    EXPECT_EQ(std::string(object.GetName()), name.substr(0, 50));
    EXPECT_EQ(std::string(object.GetVersion()), version.substr(0, 50));
}

TEST(MoxBase, GetPathJoinsTheInstallationFolderAndAFile) {
    SetVantorPath(u"\\Program Files\\Vantor");
    OpenBase object;

    char narrow[1100];
    EXPECT_EQ(object.GetPath(narrow, "VantorPreLoad.txt"), narrow);
    EXPECT_STREQ(narrow, "\\Program Files\\Vantor\\VantorPreLoad.txt");
    // With no file, the folder comes back without a trailing backslash.
    EXPECT_STREQ(object.GetPath(narrow, nullptr), "\\Program Files\\Vantor");
    EXPECT_EQ(object.GetPath(static_cast<char*>(nullptr), "x"), nullptr);

    WCHAR wide[1100];
    EXPECT_EQ(object.GetPath(wide, u"themes"), wide);
    EXPECT_EQ(Printable(wide), "\\Program Files\\Vantor\\themes");
    EXPECT_EQ(Printable(object.GetPath(wide, nullptr)), "\\Program Files\\Vantor");
    EXPECT_EQ(object.GetPath(static_cast<WCHAR*>(nullptr), u"x"), nullptr);
}

TEST(MoxBase, NarrowGetPathKeepsTheLowByteOfEachCharacter) {
    // U+00E9 fits in a byte and stays E9, while U+20AC loses its high byte and becomes AC. Folder
    // names beyond U+00FF therefore need the wide overload.
    SetVantorPath(u"\\Caf\u00E9\\\u20AC");
    OpenBase object;
    char narrow[64];
    object.GetPath(narrow, "f");
    EXPECT_STREQ(narrow, "\\Caf\xE9\\\xAC\\f");
}

// Bytes are widened as unsigned: 0x80 becomes U+0080, where sign extension would give U+FF80. The
// result counts characters without the terminator.
TEST(TextConversion, CharToTCharWidensByteByByte) {
    struct Case {
        const char* source;
        std::u16string expected;
    } cases[] = {
        {"abc", u"abc"},
        {"", u""},
        {"caf\xE9", u"caf\u00E9"},
        {"\x7F\x80\xFF", u"\u007F\u0080\u00FF"},
    };
    for (const auto& c : cases) {
        WCHAR destination[51];
        std::fill(std::begin(destination), std::end(destination), u'#');
        EXPECT_EQ(CharToTChar(destination, c.source, sizeof destination),
                  static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::u16string(destination), c.expected) << c.source;
    }
}

TEST(TextConversion, SizeIsTheNumberOfBytesClearedNotACopyLimit) {
    WCHAR destination[20];
    std::fill(std::begin(destination), std::end(destination), u'#');
    // The 10 clears indexes 0 to 4, yet six characters are written and a zero follows at index 6.
    // The destination must hold the whole text and its terminator, whatever size is passed.
    EXPECT_EQ(CharToTChar(destination, "abcdef", 10), 6);
    EXPECT_EQ(std::u16string(destination), u"abcdef");
    // Ten bytes are five characters: the rest of the buffer is untouched.
    EXPECT_EQ(destination[6], 0);
    EXPECT_EQ(destination[7], u'#');

    char narrow[20];
    std::memset(narrow, '#', sizeof narrow);
    EXPECT_EQ(TCharToChar(narrow, u"ab", 5), 2);
    // Built with an explicit length, since the first zero would otherwise end the string.
    EXPECT_EQ(std::string(narrow, 6), std::string("ab\0\0\0#", 6));
}

TEST(TextConversion, TCharToCharKeepsTheLowByte) {
    char destination[51];
    EXPECT_EQ(TCharToChar(destination, u"x\u00E9\u20AC", sizeof destination), 3);
    EXPECT_STREQ(destination, "x\xE9\xAC");
    EXPECT_EQ(TCharToChar(destination, u"", sizeof destination), 0);
    EXPECT_EQ(destination[0], 0);
}

// A null source still ends the destination at its first character, so it reads as empty. A null
// destination gives 0 even with a size of 8.
TEST(TextConversion, NullTextsConvertToNothing) {
    WCHAR wide[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(CharToTChar(wide, nullptr, sizeof wide), 0);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(CharToTChar(nullptr, "abc", 8), 0);
    char narrow[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(TCharToChar(narrow, nullptr, sizeof narrow), 0);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(TCharToChar(nullptr, u"abc", 8), 0);
}

TEST(TextConversion, ExportedUnderTheirPlainNames) {
    // Lookup by plain name needs exports without C++ name mangling. Equal addresses also show that
    // this is the module the test is linked to, not a second copy.
    HMODULE core = LoadLibraryW(u"libTivCore");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(core, u"CharToTChar")),
              reinterpret_cast<void*>(&CharToTChar));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(core, u"TCharToChar")),
              reinterpret_cast<void*>(&TCharToChar));
}

} // namespace
