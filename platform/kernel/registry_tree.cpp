// The registry tree and its classic export text.
#include "kernel/registry_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>

#include "kernel/internal.h"

namespace platform {
namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr char kRoot[] = "HKEY_CURRENT_USER";
constexpr char16_t kRootName[] = u"HKEY_CURRENT_USER";

bool SameName(const std::u16string& a, const std::u16string& b) {
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// FNV-1a over the name as SameName sees it: folded, up to its first NUL.
uint64_t FoldedHash(const std::u16string& name) {
    uint64_t hash = 1469598103934665603ull;
    for (char16_t c : name) {
        if (!c)
            break;
        hash = (hash ^ uint64_t(towlower(c))) * 1099511628211ull;
    }
    return hash;
}

const std::u16string& NameOf(const std::unique_ptr<RegistryKey>& key) {
    return key->name;
}

const std::u16string& NameOf(const RegistryValue& value) {
    return value.name;
}

constexpr size_t kIndexedFrom = 9;

// A name as every registry call sees it: the text before its first NUL.
std::u16string CallName(std::u16string name) {
    if (size_t nul = name.find(u'\0'); nul != std::u16string::npos)
        name.resize(nul);
    return name;
}

// ------------------------------------------------------------ writing

std::string Quoted(const std::u16string& text) {
    std::string out = "\"";
    for (char c : Utf16ToUtf8(text.c_str())) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A REG_SZ that the quoted form keeps exactly: one terminator at the end,
// nothing that breaks a line, no half of a surrogate pair.
bool IsPlainText(const RegistryValue& value) {
    const std::vector<BYTE>& data = value.data;
    if (value.type != REG_SZ || data.size() < 2 || data.size() % 2 != 0)
        return false;
    size_t count = data.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        char16_t c = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        bool last = i + 1 == count;
        if ((c == 0) != last || (c < 0x20 && c != u'\t' && !last))
            return false;
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (low)
            return false;
        if (high) {
            char16_t next = i + 1 < count ? char16_t(data[2 * i + 2] | (data[2 * i + 3] << 8)) : 0;
            if (next < 0xDC00 || next > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

std::u16string TextOf(const std::vector<BYTE>& data) {
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        text += char16_t(data[i] | (data[i + 1] << 8));
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return text;
}

std::string FormatData(const RegistryValue& value) {
    char buffer[16];
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                       (DWORD(value.data[3]) << 24);
        snprintf(buffer, sizeof buffer, "dword:%08x", number);
        return buffer;
    }
    if (IsPlainText(value))
        return Quoted(TextOf(value.data));
    std::string out;
    if (value.type == REG_BINARY) {
        out = "hex:";
    } else {
        snprintf(buffer, sizeof buffer, "hex(%x):", unsigned(value.type));
        out = buffer;
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
        snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", value.data[i]);
        out += buffer;
    }
    return out;
}

void FormatValues(const RegistryKey& key, const std::string& path, std::string& out) {
    if (!key.parent && key.values.empty())
        return; // HKEY_CURRENT_USER itself is written only when it holds values
    out += "[" + path + "]\n";
    for (const RegistryValue& value : key.values)
        out += (value.name.empty() ? std::string("@") : Quoted(value.name)) + "=" +
               FormatData(value) + "\n";
    out += "\n";
}

// Depth first, parents before children, without recursion: one path that
// grows by a name on the way down and shrinks on the way up.
void FormatTree(const RegistryKey& root, std::string& out) {
    struct Step {
        const RegistryKey* key;
        size_t nextChild;
        size_t pathLength;
    };
    std::string path = kRoot;
    std::vector<Step> steps{{&root, 0, path.size()}};
    FormatValues(root, path, out);
    while (!steps.empty()) {
        Step& step = steps.back();
        if (step.nextChild == step.key->children.size()) {
            steps.pop_back();
            continue;
        }
        const RegistryKey& child = *step.key->children[step.nextChild++];
        path.resize(step.pathLength);
        path += "\\" + Utf16ToUtf8(child.name.c_str());
        FormatValues(child, path, out);
        steps.push_back({&child, 0, path.size()});
    }
}

// ------------------------------------------------------------ reading

class Parser {
public:
    Parser(const std::string& text, RegistryKey& root) : m_text(text), m_root(root) {}

    bool Run(std::string& error) {
        std::string line;
        bool header = false;
        while (NextLine(line)) {
            if (line.empty() || line[0] == ';')
                continue;
            bool ok = header ? Entry(line) : (header = line == kHeader);
            if (!ok) {
                error = "line " + std::to_string(m_lineNumber) + ": " +
                        (header ? m_problem : "no registry header");
                return false;
            }
        }
        if (!header)
            error = "no registry header";
        return header;
    }

private:
    // The next line without its line end; hex lists continued with a
    // trailing backslash are joined into one line.
    bool NextLine(std::string& line) {
        if (m_position >= m_text.size())
            return false;
        line.clear();
        for (;;) {
            size_t end = m_text.find('\n', m_position);
            if (end == std::string::npos)
                end = m_text.size();
            std::string_view piece(m_text.data() + m_position, end - m_position);
            m_position = end + 1;
            ++m_lineNumber;
            if (!piece.empty() && piece.back() == '\r')
                piece.remove_suffix(1);
            if (m_lineNumber == 1 && piece.substr(0, 3) == "\xEF\xBB\xBF")
                piece.remove_prefix(3);
            if (!line.empty())
                piece.remove_prefix(std::min(piece.size(), piece.find_first_not_of(" \t")));
            line += piece;
            if (!IsContinued(line) || m_position >= m_text.size())
                return true;
            line.pop_back();
        }
    }

    static bool IsContinued(const std::string& line) {
        return !line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos;
    }

    bool Fail(const char* problem) {
        m_problem = problem;
        return false;
    }

    bool Entry(const std::string& line) {
        if (line[0] == '[')
            return Section(line);
        if (!m_key)
            return Fail("a value outside any key");
        return ValueLine(line);
    }

    // Every name of the path is checked before a key is made, so that a
    // wrong line adds nothing to the tree. Files list a key's sub-keys one
    // after the other, so the keys of the path before are kept: the part
    // the two paths share byte for byte is not looked up again.
    bool Section(const std::string& line) {
        if (line.back() != ']')
            return Fail("a key line without ']'");
        std::string_view path(line.data() + 1, line.size() - 2);
        size_t rootLength = sizeof kRoot - 1;
        bool inRoot = path.compare(0, rootLength, kRoot) == 0 ||
                      SameName(Utf8ToUtf16(std::string(path.substr(0, rootLength))), kRootName);
        if (!inRoot || (path.size() > rootLength && path[rootLength] != '\\'))
            return Fail("a key outside HKEY_CURRENT_USER");
        size_t shared = SharedLevels(path);
        std::vector<std::u16string>& names = m_names;
        std::vector<size_t>& ends = m_ends;
        names.clear();
        ends.clear();
        size_t start = shared ? m_levels[shared - 1].end + 1 : rootLength + 1;
        for (; start < path.size();) {
            size_t end = std::min(path.find('\\', start), path.size());
            std::u16string name =
                CallName(Utf8ToUtf16(std::string(path.substr(start, end - start))));
            if (name.empty())
                return Fail("an empty key name");
            if (!IsValidRegistryName(name))
                return Fail("a key name longer than 255 characters or with a control character");
            if (shared + names.size() == kMaxRegistryDepth)
                return Fail("a key deeper than 512 levels");
            names.push_back(std::move(name));
            ends.push_back(end);
            start = end + 1;
        }
        m_levels.resize(shared);
        m_key = shared ? m_levels.back().key : &m_root;
        for (size_t i = 0; i < names.size(); ++i) {
            RegistryKey* child = m_key->Child(names[i]);
            m_key = child ? child : m_key->AddChild(names[i]);
            m_levels.push_back({ends[i], m_key});
        }
        m_levelsPath.assign(path);
        return true;
    }

    // How many keys of the path before this one end at the same place
    // with the very same bytes before them.
    size_t SharedLevels(std::string_view path) const {
        size_t same = 0;
        size_t limit = std::min(path.size(), m_levelsPath.size());
        while (same < limit && path[same] == m_levelsPath[same])
            ++same;
        size_t levels = 0;
        while (levels < m_levels.size() && m_levels[levels].end <= same &&
               (m_levels[levels].end == path.size() || path[m_levels[levels].end] == '\\'))
            ++levels;
        return levels;
    }

    // Reads a quoted text at `line[i]`, leaving `i` after the closing quote.
    bool QuotedText(const std::string& line, size_t& i, std::u16string& text) {
        std::string raw;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\') {
                if (++i == line.size() || (line[i] != '\\' && line[i] != '"'))
                    return Fail("an unknown escape");
            }
            raw += line[i];
        }
        if (i == line.size())
            return Fail("a text without its closing quote");
        ++i;
        text = Utf8ToUtf16(raw);
        return true;
    }

    bool ValueLine(const std::string& line) {
        RegistryValue value;
        size_t i = 0;
        if (line[0] == '@')
            i = 1;
        else if (line[0] != '"')
            return Fail("a line that is neither a key nor a value");
        else if (!QuotedText(line, i, value.name))
            return false;
        value.name = CallName(std::move(value.name));
        if (!IsValidRegistryName(value.name))
            return Fail("a value name longer than 255 characters or with a control character");
        if (i >= line.size() || line[i] != '=')
            return Fail("a value without '='");
        if (!Data(line.substr(i + 1), value))
            return false;
        m_key->SetValue(std::move(value));
        return true;
    }

    bool Data(const std::string& data, RegistryValue& value) {
        if (!data.empty() && data[0] == '"') {
            size_t i = 0;
            std::u16string text;
            if (!QuotedText(data, i, text))
                return false;
            if (data.find_first_not_of(" \t", i) != std::string::npos)
                return Fail("characters after a text");
            value.type = REG_SZ;
            for (char16_t c : text + u'\0') {
                value.data.push_back(BYTE(c & 0xFF));
                value.data.push_back(BYTE(c >> 8));
            }
            return true;
        }
        if (data.compare(0, 6, "dword:") == 0)
            return Dword(data.substr(6), value);
        if (data.compare(0, 4, "hex:") == 0) {
            value.type = REG_BINARY;
            return HexBytes(data.substr(4), value.data);
        }
        unsigned type;
        int used = 0;
        if (sscanf(data.c_str(), "hex(%x):%n", &type, &used) == 1 && used > 0) {
            value.type = type;
            return HexBytes(data.substr(size_t(used)), value.data);
        }
        return Fail("an unknown kind of value");
    }

    bool Dword(const std::string& digits, RegistryValue& value) {
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Fail("a dword that is not 1 to 8 hexadecimal digits");
        DWORD number = DWORD(std::stoul(digits, nullptr, 16));
        value.type = REG_DWORD;
        value.data = {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)};
        return true;
    }

    bool HexBytes(const std::string& list, std::vector<BYTE>& bytes) {
        std::string compact;
        for (char c : list) {
            if (c != ' ' && c != '\t')
                compact += c;
        }
        for (size_t i = 0; i < compact.size();) {
            if (i + 2 > compact.size() || !isxdigit(static_cast<unsigned char>(compact[i])) ||
                !isxdigit(static_cast<unsigned char>(compact[i + 1])))
                return Fail("a byte that is not two hexadecimal digits");
            bytes.push_back(BYTE(std::stoul(compact.substr(i, 2), nullptr, 16)));
            i += 2;
            if (i < compact.size() && compact[i++] != ',')
                return Fail("bytes not separated by commas");
        }
        return true;
    }

    const std::string& m_text;
    RegistryKey& m_root;
    RegistryKey* m_key = nullptr;
    size_t m_position = 0;
    int m_lineNumber = 0;
    std::string m_problem;
    // The keys along the last key line's path, each with where its name
    // ends in that path.
    struct Level {
        size_t end;
        RegistryKey* key;
    };
    std::vector<Level> m_levels;
    std::string m_levelsPath;
    // The new names of a key line and where each ends, kept from line to
    // line for their room.
    std::vector<std::u16string> m_names;
    std::vector<size_t> m_ends;
};

} // namespace

bool IsValidRegistryName(const std::u16string& name) {
    if (name.size() > kMaxRegistryNameLength)
        return false;
    for (char16_t c : name) {
        if (c < 0x20)
            return false;
    }
    return true;
}

size_t RegistryKey::Depth() const {
    size_t depth = 0;
    for (const RegistryKey* key = this; key->parent; key = key->parent)
        ++depth;
    return depth;
}

template <class List>
int RegistryNameIndex::Find(const List& list, const std::u16string& name) const {
    if (m_slots.empty()) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (SameName(NameOf(list[i]), name))
                return int(i);
        }
        return -1;
    }
    const uint32_t hash = uint32_t(FoldedHash(name));
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask; m_slots[slot]; slot = (slot + 1) & mask) {
        if (uint32_t(m_slots[slot] >> 32) != hash)
            continue;
        size_t position = uint32_t(m_slots[slot]) - 1;
        if (SameName(NameOf(list[position]), name))
            return int(position);
    }
    return -1;
}

template <class List> void RegistryNameIndex::Added(const List& list) {
    if (list.size() < kIndexedFrom)
        return;
    if (m_slots.empty())
        return Rebuild(list);
    if (list.size() * 2 > m_slots.size())
        Grow();
    Place(uint32_t(FoldedHash(NameOf(list.back()))), list.size() - 1);
}

template <class List> void RegistryNameIndex::Rebuild(const List& list) {
    m_slots.clear();
    if (list.size() < kIndexedFrom)
        return;
    size_t size = 16;
    while (size < list.size() * 4)
        size *= 2;
    m_slots.assign(size, 0);
    for (size_t i = 0; i < list.size(); ++i)
        Place(uint32_t(FoldedHash(NameOf(list[i]))), i);
}

// Twice the slots, filled from the hashes kept in the old ones.
void RegistryNameIndex::Grow() {
    std::vector<uint64_t> old(m_slots.size() * 2, 0);
    old.swap(m_slots);
    for (uint64_t entry : old) {
        if (entry)
            Place(uint32_t(entry >> 32), uint32_t(entry) - 1);
    }
}

void RegistryNameIndex::Place(uint32_t hash, size_t position) {
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    while (m_slots[slot])
        slot = (slot + 1) & mask;
    m_slots[slot] = (uint64_t(hash) << 32) | uint64_t(position + 1);
}

RegistryKey* RegistryKey::Child(const std::u16string& childName) const {
    int index = m_childIndex.Find(children, childName);
    return index < 0 ? nullptr : children[size_t(index)].get();
}

RegistryKey* RegistryKey::AddChild(const std::u16string& childName) {
    auto child = std::make_unique<RegistryKey>();
    child->name = childName;
    child->parent = this;
    children.push_back(std::move(child));
    m_childIndex.Added(children);
    return children.back().get();
}

void RegistryKey::RemoveLastChild() {
    children.pop_back();
    m_childIndex.Rebuild(children);
}

int RegistryKey::ValueIndex(const std::u16string& valueName) const {
    return m_valueIndex.Find(values, valueName);
}

void RegistryKey::SetValue(RegistryValue value) {
    int index = ValueIndex(value.name);
    if (index < 0) {
        values.push_back(std::move(value));
        m_valueIndex.Added(values);
    } else {
        value.name = values[size_t(index)].name; // the first spelling stays
        values[size_t(index)] = std::move(value);
    }
}

RegistryValue RegistryKey::RemoveValue(size_t index) {
    RegistryValue removed = std::move(values[index]);
    values.erase(values.begin() + std::ptrdiff_t(index));
    m_valueIndex.Rebuild(values);
    return removed;
}

void RegistryKey::InsertValue(size_t index, RegistryValue value) {
    values.insert(values.begin() + std::ptrdiff_t(index), std::move(value));
    m_valueIndex.Rebuild(values);
}

std::string FormatRegistry(const RegistryKey& root) {
    std::string out = std::string(kHeader) + "\n\n";
    FormatTree(root, out);
    return out;
}

bool ParseRegistry(const std::string& text, RegistryKey& root, std::string& error) {
    return Parser(text, root).Run(error);
}

} // namespace platform
