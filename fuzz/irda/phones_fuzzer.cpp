// Any text as the list of phones in range (VANTOR_PHONES): every endpoint
// kept must be one the link can use, and every entry left out is said.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <platform/test/irda.h>

namespace {

void Check(bool condition) {
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::test::PhoneKind;
    const std::string list(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    for (const auto& endpoint : platform::test::ParsePhones(list, &errors)) {
        Check(endpoint.name.size() <= 22);
        Check(endpoint.name.find('\0') == std::string::npos);
        if (endpoint.kind == PhoneKind::Tcp)
            Check(!endpoint.target.empty() && endpoint.port != 0);
        if (endpoint.kind == PhoneKind::Serial)
            Check(!endpoint.target.empty() && endpoint.baud != 0);
    }
    for (const std::string& error : errors)
        Check(!error.empty());
    return 0;
}
