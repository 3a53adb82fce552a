// The vCard reader: bytes of a .vcf file in, the contacts it holds out.
// A pure function over bytes, so that tests and the fuzzer drive it alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Contact {
    std::u16string firstName;
    std::u16string lastName;
    // The first TEL whose type says cell; empty when the card has none.
    std::u16string mobile;
};

struct VCardRead {
    std::vector<Contact> contacts; // in file order
    size_t skipped = 0;            // malformed cards left out
};

// Reads every card of a vCard 2.1, 3.0 or 4.0 text. A card that is not
// closed, or that holds a line which is not a property, is skipped; text
// outside cards is ignored.
VCardRead ReadVCards(std::string_view bytes);

} // namespace platform
