// Any bytes from the computer, in any chunks and at any pace, into the
// simulated phone's AT dialogue, mixed with calls that ring, hang up and
// send line noise. The first byte of each step says what it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <simphone/Responder.h>

namespace {

void Check(bool condition) {
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    simphone::Responder phone;
    uint64_t now = 0;
    for (size_t i = 0; i < size;) {
        uint8_t step = data[i++];
        size_t length = std::min<size_t>(step >> 3, size - i);
        std::string_view bytes(reinterpret_cast<const char*>(data) + i, length);
        i += length;
        now += (step & 1) ? 0 : uint64_t(step) * 97;
        switch (step & 7) {
        case 5:
            phone.Ring(std::string(bytes), int(length % 4), now);
            break;
        case 6:
            phone.Hangup(now);
            break;
        case 7:
            if (length % 2)
                phone.SendGarbage(now);
            else
                phone.SetSilent(length % 4 == 0);
            break;
        default:
            phone.Receive(bytes, now);
            break;
        }
        phone.TakeOutput(now);
    }
    for (const std::string& line : phone.Log())
        Check(line.size() <= simphone::Responder::kMaxCommandLine);
    Check(phone.RingCounter() >= 0);
    return 0;
}
