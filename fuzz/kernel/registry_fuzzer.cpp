// Arbitrary text into the registry file parser. It must never crash, and a
// text it accepts must survive a round trip: what the writer makes of the
// tree, the parser reads back as the same tree, and writing that again gives
// the same text. Run it with its seed inputs and tokens next to it:
//   kernel_registry_fuzzer -dict=fuzz/kernel/registry.dict <work folder> fuzz/kernel/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/registry_tree.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& written) {
    std::fprintf(stderr, "%s\n--- written ---\n%s--- end ---\n", what, written.c_str());
    std::abort();
}

bool SameValue(const platform::RegistryValue& a, const platform::RegistryValue& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

bool SameTree(const platform::RegistryKey& a, const platform::RegistryKey& b) {
    if (a.name != b.name || a.values.size() != b.values.size() ||
        a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
        if (!SameValue(a.values[i], b.values[i]))
            return false;
    }
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (a.children[i]->parent != &a || !SameTree(*a.children[i], *b.children[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::RegistryKey root;
    std::string error;
    if (!platform::ParseRegistry(text, root, error)) {
        if (error.empty())
            Fail("a refusal without a reason", text);
        return 0;
    }
    const std::string written = platform::FormatRegistry(root);
    platform::RegistryKey again;
    if (!platform::ParseRegistry(written, again, error))
        Fail(("the parser refuses what the writer wrote: " + error).c_str(), written);
    if (!SameTree(root, again))
        Fail("the tree read back differs from the tree written", written);
    if (platform::FormatRegistry(again) != written)
        Fail("writing the tree read back gives another text", written);
    return 0;
}
