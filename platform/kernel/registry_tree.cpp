// The registry tree and its classic export text.
#include "kernel/registry_tree.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "kernel/internal.h"

namespace platform {
namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr char kRoot[] = "HKEY_CURRENT_USER";

bool SameName(const std::u16string& a, const std::u16string& b) {
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// A name as every registry call sees it: the text before its first NUL.
std::u16string CallName(const std::u16string& name) {
    return name.substr(0, name.find(u'\0'));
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
            std::string piece = m_text.substr(m_position, end - m_position);
            m_position = end + 1;
            ++m_lineNumber;
            if (!piece.empty() && piece.back() == '\r')
                piece.pop_back();
            if (m_lineNumber == 1 && piece.compare(0, 3, "\xEF\xBB\xBF") == 0)
                piece.erase(0, 3);
            if (!line.empty())
                piece.erase(0, piece.find_first_not_of(" \t"));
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

    bool Section(const std::string& line) {
        if (line.back() != ']')
            return Fail("a key line without ']'");
        std::u16string path = Utf8ToUtf16(line.substr(1, line.size() - 2));
        size_t rootLength = sizeof kRoot - 1;
        std::u16string root = path.substr(0, rootLength);
        if (!SameName(root, Utf8ToUtf16(kRoot)) ||
            (path.size() > rootLength && path[rootLength] != u'\\'))
            return Fail("a key outside HKEY_CURRENT_USER");
        m_key = &m_root;
        size_t depth = 0;
        for (size_t start = rootLength + 1; start < path.size();) {
            size_t end = path.find(u'\\', start);
            if (end == std::u16string::npos)
                end = path.size();
            std::u16string name = CallName(path.substr(start, end - start));
            if (name.empty())
                return Fail("an empty key name");
            if (!IsValidRegistryName(name))
                return Fail("a key name longer than 255 characters or with a control character");
            if (++depth > kMaxRegistryDepth)
                return Fail("a key deeper than 512 levels");
            RegistryKey* child = m_key->Child(name);
            m_key = child ? child : m_key->AddChild(name);
            start = end + 1;
        }
        return true;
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
        value.name = CallName(value.name);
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

RegistryKey* RegistryKey::Child(const std::u16string& childName) const {
    for (const auto& child : children) {
        if (SameName(child->name, childName))
            return child.get();
    }
    return nullptr;
}

RegistryKey* RegistryKey::AddChild(const std::u16string& childName) {
    auto child = std::make_unique<RegistryKey>();
    child->name = childName;
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

int RegistryKey::ValueIndex(const std::u16string& valueName) const {
    for (size_t i = 0; i < values.size(); ++i) {
        if (SameName(values[i].name, valueName))
            return int(i);
    }
    return -1;
}

void RegistryKey::SetValue(RegistryValue value) {
    int index = ValueIndex(value.name);
    if (index < 0) {
        values.push_back(std::move(value));
    } else {
        value.name = values[size_t(index)].name; // the first spelling stays
        values[size_t(index)] = std::move(value);
    }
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
