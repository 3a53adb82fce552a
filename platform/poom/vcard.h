// The vCard reader: bytes of a .vcf file in, the contacts it holds out.
// It reads as the bytes come, so that a large address book never sits in
// memory whole, and it depends on nothing but the bytes, so that tests and
// the fuzzer drive it alone.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Telephone {
    std::u16string number; // as written, without a "tel:" and the spaces around it
    bool mobile = false;   // TYPE=CELL, or a type exporters use for mobiles
};

struct Contact {
    std::u16string firstName;
    std::u16string lastName;
    std::vector<Telephone> telephones; // in card order; never an empty number
};

// What a read left out, for the one line said about a file.
struct VCardProblems {
    size_t droppedProperties = 0; // unreadable lines and values, each dropped alone
    size_t unclosedCards = 0;     // cards without END:VCARD, kept all the same
    bool Any() const { return droppedProperties || unclosedCards; }
};

struct VCardRead {
    std::vector<Contact> contacts; // in file order
    VCardProblems problems;
};

// Reads vCard 2.1, 3.0 and 4.0 text in UTF-8 (with or without a byte-order
// mark), UTF-16 or UTF-32 (with one), values in the charset their CHARSET
// parameter names. Feed the file in pieces of any size, then Finish.
class VCardReader {
public:
    using Sink = std::function<void(Contact&&)>;

    explicit VCardReader(Sink sink);
    ~VCardReader();
    VCardReader(const VCardReader&) = delete;
    VCardReader& operator=(const VCardReader&) = delete;

    void Feed(std::string_view bytes);
    void Finish();
    const VCardProblems& Problems() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The whole of `bytes` at once.
VCardRead ReadVCards(std::string_view bytes);

} // namespace platform
