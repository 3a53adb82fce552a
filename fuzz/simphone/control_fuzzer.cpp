// Any text as the simulated phone's control lines, one a line, on a phone
// with no link: every line is carried out or answered with an error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <simphone/ControlLine.h>
#include <simphone/Phone.h>

namespace {

void Check(bool condition) {
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static simphone::Phone* phone = new simphone::Phone;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line == "quit")
            continue; // the program skips empty lines, and "quit" ends it
        Check(!simphone::RunControlLine(*phone, line).empty());
    }
    phone->Hangup();
    phone->SetSilent(false);
    phone->SetReplyDelay(0);
    return 0;
}
