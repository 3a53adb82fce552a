// The contacts of the address books at one moment, as the lookup needs
// them: each card's names and mobile number, and every number of every card
// under its key, mobiles first. Never changes once made, so any number of
// threads may read it; a new one is made from the one before, reusing what
// it holds of the files that did not change.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "poom/phone_number.h"
#include "poom/vcard.h"

namespace platform {

class ContactIndex {
public:
    size_t Count() const { return m_cards.size(); }
    std::u16string FirstName(size_t card) const;
    std::u16string LastName(size_t card) const;
    // The card's first mobile number as written; empty when it has none.
    std::u16string Mobile(size_t card) const;
    // Every number of the card in card order, as written.
    size_t NumberCount(size_t card) const { return m_cards[card].numberCount; }
    std::u16string Number(size_t card, size_t number) const;

    enum class Order { ByLastName, ByFirstName };
    // The cards in that order (names compared without letter case and
    // accents, then source order); worked out at the first call.
    const std::vector<uint32_t>& Sorted(Order order) const;

    // The card that holds `number`: among the cards that hold it as a mobile
    // the first in source order, else the first that holds it otherwise.
    std::optional<size_t> Find(std::u16string_view number) const;

    // S_OK when some address book could be read.
    HRESULT Error() const { return m_error; }
    const NumberRules& Rules() const { return m_rules; }
    size_t Files() const { return m_files.size(); }
    std::string_view FilePath(size_t file) const { return PathOf(m_files[file]); }

private:
    friend class IndexBuilder;

    struct Card {
        uint32_t first; // offsets of NUL-terminated UTF-8 texts in m_text
        uint32_t last;
        uint32_t mobile;
        uint32_t numbers; // the first of numberCount texts, one after another
        uint32_t numberCount;
    };
    struct SortedCards {
        std::once_flag made;
        std::vector<uint32_t> cards;
    };
    struct Entry {
        uint64_t key;
        uint32_t rankAndCard; // rank (0 mobile, 1 other) in the top bit, then the card
        uint32_t number;      // the number as written, for exact rules; 0 otherwise
    };
    struct File {
        uint64_t signature;
        uint32_t path; // offset in m_paths
        uint32_t firstCard;
        uint32_t cards;
        uint32_t textBegin;
        uint32_t textEnd;
    };

    std::string_view Text(uint32_t offset) const;
    std::string_view PathOf(const File& file) const;

    NumberRules m_rules;
    HRESULT m_error = S_OK;
    std::string m_text;
    std::string m_paths;
    std::vector<Card> m_cards;
    std::vector<Entry> m_entries; // by key, then rank and card
    std::vector<File> m_files;    // in source order
    mutable SortedCards m_sorted[2];
};

// Makes an index file by file, in source order.
class IndexBuilder {
public:
    IndexBuilder(NumberRules rules, std::shared_ptr<const ContactIndex> previous);

    // True, with the file taken over as it was, when the previous index has
    // `path` with this signature (with any, for none).
    bool Reuse(const std::string& path, std::optional<uint64_t> signature);
    void BeginFile(const std::string& path, uint64_t signature);
    // Makes room at once for the `files` files of a large folder, whose paths
    // take `pathBytes`.
    void Expect(size_t files, size_t pathBytes);
    void Add(Contact&& contact);
    // Takes back the file begun last, which could not be read to its end.
    void AbandonFile();
    std::shared_ptr<const ContactIndex> Finish(HRESULT error);

private:
    void AddText(std::u16string_view text);
    void Reserve();

    // The previous index's file of `path`, if it has one. Files come in the
    // order of the index before, but for those that came or went, so the
    // next one is tried before the table of all.
    std::optional<uint32_t> PreviousFile(std::string_view path);

    std::shared_ptr<const ContactIndex> m_previous;
    uint32_t m_nextPrevious = 0;
    std::unordered_map<std::string_view, uint32_t> m_previousFiles; // path -> file, when needed
    std::vector<std::pair<uint32_t, uint32_t>> m_reused; // previous file -> its new place
    std::unique_ptr<ContactIndex> m_index;
};

} // namespace platform
