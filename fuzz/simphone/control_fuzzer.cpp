// Any text as the simulated phone's control lines, one a line, on a phone
// with no link: every line is carried out ("ok", or the text asked for)
// or answered with an error.
#include <cstdint>
#include <cstdlib>
#include <sstream>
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
        std::string command;
        std::istringstream(line) >> command;
        if (command.empty() || command == "quit")
            continue; // the program skips blank lines, and "quit" ends it
        std::string answer = simphone::RunControlLine(*phone, line);
        if (command != "log" && command != "help")
            Check(answer == "ok" || answer.rfind("error: ", 0) == 0);
    }
    phone->Hangup();
    phone->SetSilent(false);
    phone->SetReplyDelay(0);
    return 0;
}
