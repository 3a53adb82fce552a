#include "poom/contact_index.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "kernel/internal.h"
#include "poom/vcard_text.h"

namespace platform {
namespace {

constexpr uint32_t kOtherRank = 1u << 31;
constexpr uint32_t kCardMask = kOtherRank - 1;
constexpr uint32_t kNoCard = UINT32_MAX;

// Gives back what a container holds beyond its size, unless that is little.
template <typename Container> void Fit(Container& container) {
    if (container.capacity() - container.size() > container.size() / 8 + 64)
        container.shrink_to_fit();
}

// A name as it sorts: letters without their case, and those of Latin-1
// without their accents, so that "de Luca", "De Luca" and "Dè Luca" stand together.
char16_t SortLetter(char16_t c) {
    static constexpr char16_t kLatin1[] = u"aaaaaaaceeeeiiiidnooooo\u00d7ouuuuyts"  // C0-DF
                                          u"aaaaaaaceeeeiiiidnooooo\u00f7ouuuuyty"; // E0-FF
    if (c >= u'A' && c <= u'Z')
        return char16_t(c - u'A' + u'a');
    if (c >= 0xC0 && c <= 0xFF)
        return kLatin1[c - 0xC0];
    return c;
}

std::u16string SortKey(std::string_view name) {
    std::u16string key = Utf8ToUtf16(std::string(name));
    for (char16_t& c : key)
        c = SortLetter(c);
    return key;
}

template <typename E> bool EntryOrder(const E& a, const E& b) {
    return a.key != b.key ? a.key < b.key : a.rankAndCard < b.rankAndCard;
}

} // namespace

std::string_view ContactIndex::Text(uint32_t offset) const {
    return std::string_view(m_text.data() + offset);
}

std::string_view ContactIndex::PathOf(const File& file) const {
    return std::string_view(m_paths.data() + file.path);
}

std::u16string ContactIndex::FirstName(size_t card) const {
    return Utf8ToUtf16(std::string(Text(m_cards[card].first)));
}

std::u16string ContactIndex::LastName(size_t card) const {
    return Utf8ToUtf16(std::string(Text(m_cards[card].last)));
}

std::u16string ContactIndex::Mobile(size_t card) const {
    return Utf8ToUtf16(std::string(Text(m_cards[card].mobile)));
}

std::u16string ContactIndex::Number(size_t card, size_t number) const {
    const Card& record = m_cards[card];
    if (number >= record.numberCount)
        return {};
    uint32_t offset = record.numbers;
    for (size_t i = 0; i < number; ++i)
        offset += uint32_t(Text(offset).size() + 1);
    return Utf8ToUtf16(std::string(Text(offset)));
}

const std::vector<uint32_t>& ContactIndex::Sorted(Order order) const {
    SortedCards& sorted = m_sorted[order == Order::ByLastName ? 0 : 1];
    std::call_once(sorted.made, [&] {
        const bool byLast = order == Order::ByLastName;
        std::vector<std::pair<std::u16string, std::u16string>> keys(m_cards.size());
        for (size_t c = 0; c < m_cards.size(); ++c) {
            std::u16string first = SortKey(Text(m_cards[c].first));
            std::u16string last = SortKey(Text(m_cards[c].last));
            keys[c] = byLast ? std::pair{std::move(last), std::move(first)}
                             : std::pair{std::move(first), std::move(last)};
        }
        sorted.cards.resize(m_cards.size());
        for (size_t c = 0; c < m_cards.size(); ++c)
            sorted.cards[c] = uint32_t(c);
        std::stable_sort(sorted.cards.begin(), sorted.cards.end(),
                         [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    });
    return sorted.cards;
}

std::optional<size_t> ContactIndex::Find(std::u16string_view number) const {
    const std::optional<uint64_t> key = CallerKey(number, m_rules);
    if (!key)
        return std::nullopt;
    auto entry =
        std::lower_bound(m_entries.begin(), m_entries.end(), Entry{*key, 0, 0}, EntryOrder<Entry>);
    std::string written;
    if (m_rules.exact)
        written = Utf16ToUtf8(std::u16string(number).c_str());
    for (; entry != m_entries.end() && entry->key == *key; ++entry) {
        if (!m_rules.exact || Text(entry->number) == written)
            return entry->rankAndCard & kCardMask;
    }
    return std::nullopt;
}

IndexBuilder::IndexBuilder(NumberRules rules, std::shared_ptr<const ContactIndex> previous)
    : m_index(std::make_unique<ContactIndex>()) {
    m_index->m_rules = std::move(rules);
    m_index->m_text.push_back('\0'); // offset 0: the empty text
    if (previous && previous->m_rules == m_index->m_rules) {
        m_previous = std::move(previous);
        Reserve();
    }
}

// A reading after a change makes an index of about the size of the one
// before: room for that, and a little more, spares the copies of growing.
void IndexBuilder::Reserve() {
    const ContactIndex& old = *m_previous;
    ContactIndex& index = *m_index;
    auto room = [](size_t size) { return size + size / 16 + 64; };
    index.m_text.reserve(room(old.m_text.size()));
    index.m_paths.reserve(room(old.m_paths.size()));
    index.m_cards.reserve(room(old.m_cards.size()));
    index.m_entries.reserve(room(old.m_entries.size()));
    index.m_files.reserve(room(old.m_files.size()));
}

std::optional<uint32_t> IndexBuilder::PreviousFile(std::string_view path) {
    if (!m_previous)
        return std::nullopt;
    const auto& files = m_previous->m_files;
    if (m_nextPrevious < files.size() && m_previous->PathOf(files[m_nextPrevious]) == path)
        return m_nextPrevious++;
    if (m_previousFiles.empty()) {
        m_previousFiles.reserve(files.size());
        for (uint32_t i = 0; i < files.size(); ++i)
            m_previousFiles.emplace(m_previous->PathOf(files[i]), i);
    }
    auto found = m_previousFiles.find(path);
    if (found == m_previousFiles.end())
        return std::nullopt;
    m_nextPrevious = found->second + 1;
    return found->second;
}

bool IndexBuilder::Reuse(const std::string& path, std::optional<uint64_t> signature) {
    const std::optional<uint32_t> previous = PreviousFile(path);
    if (!previous)
        return false;
    const ContactIndex& old = *m_previous;
    const ContactIndex::File& was = old.m_files[*previous];
    if (signature && was.signature != *signature)
        return false;
    ContactIndex& index = *m_index;
    BeginFile(path, was.signature);
    ContactIndex::File& file = index.m_files.back();
    const int64_t shift = int64_t(index.m_text.size()) - int64_t(was.textBegin);
    index.m_text.append(old.m_text, was.textBegin, was.textEnd - was.textBegin);
    for (uint32_t c = was.firstCard; c < was.firstCard + was.cards; ++c) {
        const ContactIndex::Card& card = old.m_cards[c];
        auto moved = [shift](uint32_t offset) { return offset ? uint32_t(offset + shift) : 0; };
        index.m_cards.push_back({moved(card.first), moved(card.last), moved(card.mobile),
                                 moved(card.numbers), card.numberCount});
    }
    file.cards = was.cards;
    file.textEnd = uint32_t(index.m_text.size());
    m_reused.emplace_back(*previous, uint32_t(index.m_files.size() - 1));
    return true;
}

void IndexBuilder::Expect(size_t files, size_t pathBytes) {
    if (files < 1024) // small folders grow the index as it is made
        return;
    ContactIndex& index = *m_index;
    auto grow = [](auto& container, size_t more) {
        if (container.capacity() < container.size() + more)
            container.reserve(container.size() + more);
    };
    grow(index.m_files, files);
    grow(index.m_paths, pathBytes);
    grow(index.m_cards, files);
    grow(index.m_entries, files);
}

void IndexBuilder::BeginFile(const std::string& path, uint64_t signature) {
    ContactIndex& index = *m_index;
    const uint32_t at = uint32_t(index.m_paths.size());
    index.m_paths.append(path);
    index.m_paths.push_back('\0');
    const uint32_t text = uint32_t(index.m_text.size());
    index.m_files.push_back({signature, at, uint32_t(index.m_cards.size()), 0, text, text});
}

void IndexBuilder::AddText(std::u16string_view text) {
    if (!text.empty())
        m_index->m_text += Utf16ToUtf8(std::u16string(text).c_str());
    m_index->m_text.push_back('\0');
}

void IndexBuilder::Add(Contact&& contact) {
    ContactIndex& index = *m_index;
    const uint32_t card = uint32_t(index.m_cards.size());
    if (card >= kCardMask)
        return; // more cards than any address book holds
    ContactIndex::Card record{};
    record.first = uint32_t(index.m_text.size());
    AddText(vcard::ShownText(contact.firstName));
    record.last = uint32_t(index.m_text.size());
    AddText(vcard::ShownText(contact.lastName));
    for (const Telephone& telephone : contact.telephones) {
        const std::optional<uint64_t> key = NumberKey(telephone.number, index.m_rules);
        if (telephone.mobile && !record.mobile) {
            record.mobile = uint32_t(index.m_text.size());
            AddText(telephone.number);
        }
        if (!key)
            continue;
        uint32_t written = 0;
        if (index.m_rules.exact) {
            written = uint32_t(index.m_text.size());
            AddText(telephone.number);
        }
        index.m_entries.push_back({*key, (telephone.mobile ? 0 : kOtherRank) | card, written});
    }
    record.numbers = uint32_t(index.m_text.size());
    for (const Telephone& telephone : contact.telephones)
        AddText(telephone.number);
    record.numberCount = uint32_t(contact.telephones.size());
    index.m_cards.push_back(record);
    index.m_files.back().cards++;
    index.m_files.back().textEnd = uint32_t(index.m_text.size());
}

void IndexBuilder::AbandonFile() {
    ContactIndex& index = *m_index;
    const ContactIndex::File file = index.m_files.back();
    while (!index.m_entries.empty() &&
           (index.m_entries.back().rankAndCard & kCardMask) >= file.firstCard)
        index.m_entries.pop_back();
    index.m_cards.resize(file.firstCard);
    index.m_text.resize(file.textBegin);
    index.m_paths.resize(file.path);
    index.m_files.pop_back();
}

// The numbers of the files taken over keep their keys: only their cards
// and texts have moved.
std::shared_ptr<const ContactIndex> IndexBuilder::Finish(HRESULT error) {
    ContactIndex& index = *m_index;
    index.m_error = error;
    if (!m_reused.empty()) {
        const ContactIndex& old = *m_previous;
        std::vector<uint32_t> moved(old.m_cards.size(), kNoCard);
        for (const auto& [was, now] : m_reused) {
            const ContactIndex::File& from = old.m_files[was];
            const ContactIndex::File& to = index.m_files[now];
            for (uint32_t c = 0; c < from.cards; ++c)
                moved[from.firstCard + c] = to.firstCard + c;
        }
        for (const ContactIndex::Entry& entry : old.m_entries) {
            const uint32_t card = moved[entry.rankAndCard & kCardMask];
            if (card == kNoCard)
                continue;
            uint32_t written = 0;
            if (entry.number) // moved with its card's texts
                written = entry.number - old.m_cards[entry.rankAndCard & kCardMask].first +
                          index.m_cards[card].first;
            index.m_entries.push_back(
                {entry.key, (entry.rankAndCard & kOtherRank) | card, written});
        }
    }
    m_previousFiles.clear();
    m_previous.reset();
    std::sort(index.m_entries.begin(), index.m_entries.end(), EntryOrder<ContactIndex::Entry>);
    Fit(index.m_entries);
    Fit(index.m_cards);
    Fit(index.m_files);
    Fit(index.m_text);
    Fit(index.m_paths);
    return std::shared_ptr<const ContactIndex>(m_index.release());
}

} // namespace platform
