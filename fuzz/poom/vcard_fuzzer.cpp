// Arbitrary bytes into the vCard reader. It must never crash or hang, every
// text it gives must be well-formed UTF-16 (the wide API passes it on as
// is), and reading must not depend on anything but the bytes. Run it with
// its seed cards and tokens next to it:
//   poom_vcard_fuzzer -dict=fuzz/poom/vcard.dict <work folder> fuzz/poom/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "poom/vcard.h"

namespace {

bool WellFormed(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool Same(const platform::VCardRead& a, const platform::VCardRead& b) {
    if (a.problems.droppedProperties != b.problems.droppedProperties ||
        a.problems.unclosedCards != b.problems.unclosedCards ||
        a.contacts.size() != b.contacts.size())
        return false;
    for (size_t i = 0; i < a.contacts.size(); ++i) {
        const platform::Contact& x = a.contacts[i];
        const platform::Contact& y = b.contacts[i];
        if (x.firstName != y.firstName || x.lastName != y.lastName ||
            x.telephones.size() != y.telephones.size())
            return false;
        for (size_t t = 0; t < x.telephones.size(); ++t) {
            if (x.telephones[t].number != y.telephones[t].number ||
                x.telephones[t].mobile != y.telephones[t].mobile)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const platform::VCardRead read = platform::ReadVCards(bytes);
    for (const platform::Contact& c : read.contacts) {
        if (!WellFormed(c.firstName) || !WellFormed(c.lastName))
            Fail("a text that is not well-formed UTF-16");
        for (const platform::Telephone& t : c.telephones) {
            if (!WellFormed(t.number) || t.number.empty())
                Fail("a number that is empty or not well-formed UTF-16");
        }
    }
    if (!Same(read, platform::ReadVCards(bytes)))
        Fail("two reads of the same bytes differ");
    return 0;
}
