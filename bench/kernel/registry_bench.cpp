// Loading the registry file at a start, through the first registry call a
// program makes: files of 10,000 to 1,000,000 keys (each a section of its
// own, siblings under one key) or values (all in one key), generated in a
// temporary folder. The goal is 1,000,000 in < 2 s; a reader that looks a
// new name up among its siblings one by one takes minutes there.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "platform/test/kernel.h"

namespace {

namespace fs = std::filesystem;

enum class Shape { kKeys, kValues };

std::string RegistryText(Shape shape, long count) {
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    char line[96];
    if (shape == Shape::kValues)
        text += "[HKEY_CURRENT_USER\\SOFTWARE\\Bench]\n";
    for (long i = 0; i < count; ++i) {
        if (shape == Shape::kKeys)
            snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\SOFTWARE\\Bench\\Key%07ld]\n\n", i);
        else
            snprintf(line, sizeof line, "\"Value%07ld\"=dword:%08lx\n", i, i);
        text += line;
    }
    return text;
}

// A configuration folder of its own, holding one registry file, for the
// length of one benchmark.
class ConfigFolder {
public:
    ConfigFolder(Shape shape, long count) {
        std::string pattern = (fs::temp_directory_path() / "vantor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        std::ofstream(m_folder + "/registry.reg", std::ios::binary) << RegistryText(shape, count);
        setenv("VANTOR_CONFIG_HOME", m_folder.c_str(), 1);
    }
    ~ConfigFolder() {
        platform::test::ReloadRegistry();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

private:
    std::string m_folder;
};

// A start: the registry is read again, then the key the file fills is opened
// and one of its names looked up.
void LoadRegistry(benchmark::State& state, Shape shape) {
    const long count = state.range(0);
    ConfigFolder folder(shape, count);
    for (auto _ : state) {
        platform::test::ReloadRegistry();
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Bench", 0, 0, &key) != ERROR_SUCCESS) {
            state.SkipWithError("the registry file was not read");
            break;
        }
        LONG found = shape == Shape::kKeys ? RegOpenKeyExW(key, u"key0000000", 0, 0, &key)
                                           : RegQueryValueExW(key, u"value0000000", nullptr,
                                                              nullptr, nullptr, nullptr);
        if (found != ERROR_SUCCESS) {
            state.SkipWithError("the first name was not found");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void LoadKeys(benchmark::State& state) {
    LoadRegistry(state, Shape::kKeys);
}

void LoadValues(benchmark::State& state) {
    LoadRegistry(state, Shape::kValues);
}

} // namespace

BENCHMARK(LoadKeys)->Arg(10'000)->Arg(40'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadValues)->Arg(10'000)->Arg(40'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
