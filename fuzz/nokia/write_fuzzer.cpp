// Arbitrary bytes, in arbitrary chunks, into the Nokia driver's receive entry
// point, with every expectation and connection state the parser knows. The
// events it raises are checked against the sizes of their fields, and the
// receive buffer against its bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <platform/test/user.h>

#include "MoxP_Nokia.h"

namespace {

class CheckingParent : public Mox_Base {
public:
    CheckingParent() : Mox_Base(nullptr) {}

    void Event(long code, void* data, Mox_Base*) override {
        size_t limit = 0;
        switch (code) {
        case MOX_EVENT_REGISTRATION:
        case MOX_EVENT_CALL_STATE:
        case MOX_EVENT_CALLER:
        case MOX_EVENT_OPERATOR:
            limit = 19;
            break;
        case MOX_EVENT_QUERY_REPLY:
            limit = 50;
            break;
        default:
            return;
        }
        if (!data || std::strlen(static_cast<const char*>(data)) > limit) {
            std::fprintf(stderr, "event %ld: text longer than its field\n", code);
            std::abort();
        }
    }
};

class FuzzedNokia : public MoxP_Nokia {
public:
    using MoxP_Nokia::MoxP_Nokia;

    void Prepare(long expected, long state) {
        m_lExpected = expected;
        m_lState = state;
    }
    void CheckBuffer() const {
        if (m_lRxLength < 0 || m_lRxLength > nokia::kRxCapacity ||
            m_szRxBuffer[m_lRxLength] != '\0') {
            std::fprintf(stderr, "receive buffer out of bounds: %ld\n", m_lRxLength);
            std::abort();
        }
    }
};

// The overflow warning waits for the user on a thread of its own; another
// thread plays the user who dismisses it.
void DismissBoxesForever() {
    for (;;) {
        if (!platform::test::WaitForMessageBox(1000))
            continue;
        for (const platform::test::MessageBoxInfo& box : platform::test::MessageBoxes())
            platform::test::DismissMessageBox(box.id);
    }
}

FuzzedNokia& Driver() {
    static CheckingParent* parent = new CheckingParent;
    static FuzzedNokia* driver = new FuzzedNokia(parent);
    static std::thread* dismisser = new std::thread(DismissBoxesForever);
    (void)dismisser;
    return *driver;
}

constexpr long kExpectations[] = {0, 13, 15, 14, -1};
constexpr long kStates[] = {0, 7, 15, 1};

} // namespace

// The first byte picks the expectation and the state; each chunk is then
// a length byte (1 to 64, or a 4 KiB chunk for 0) followed by its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    FuzzedNokia& driver = Driver();
    driver.Prepare(kExpectations[data[0] % 5], kStates[(data[0] / 5) % 4]);
    const char* bytes = reinterpret_cast<const char*>(data);
    for (size_t at = 1; at < size;) {
        size_t chunk = data[at] % 65;
        if (chunk == 0)
            chunk = 4096;
        ++at;
        if (chunk > size - at)
            chunk = size - at;
        if (driver.Write(bytes + at, long(chunk)) != long(chunk))
            std::abort();
        driver.CheckBuffer();
        at += chunk;
    }
    // Whatever the input left behind, a line end and a known reply are read.
    static const char kReset[] = "\r\nOK\r\n";
    driver.Write(kReset, long(sizeof kReset - 1));
    driver.CheckBuffer();
    return 0;
}
