#include "NokiaResults.h"

#include <cstring>

namespace nokia {
namespace {

constexpr PrefixEntry kPrefixes[] = {
    {"+CSQ: ", 6, ResultPrefix::Signal},        {"+CBC: ", 6, ResultPrefix::Battery},
    {"+CREG: ", 7, ResultPrefix::Registration}, {"+CRING: ", 8, ResultPrefix::Ring},
    {"+CLIP: ", 7, ResultPrefix::Caller},       {"+COPS: ", 7, ResultPrefix::Operator},
    {"+CLCC: ", 7, ResultPrefix::CallList},
};

struct Word {
    const char* text;
    long length;
};

// The call results end a command as "OK" and "ERROR" do: "ATA" after the
// caller has gone is answered "NO CARRIER" and nothing else. An extended
// error report is the whole answer too, in place of "ERROR".
constexpr Word kFinalResults[] = {
    {"OK", 2},        {"ERROR", 5},        {"NO CARRIER", 10},  {"BUSY", 4},
    {"NO ANSWER", 9}, {"NO DIALTONE", 11}, {"+CME ERROR:", 11}, {"+CMS ERROR:", 11},
};

bool StartsWith(const char* line, long length, const char* text, long textLength) {
    return length >= textLength && std::memcmp(line, text, size_t(textLength)) == 0;
}

bool IsWordByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

const PrefixEntry* FindResultPrefix(const char* line, long length) {
    for (const PrefixEntry& entry : kPrefixes)
        if (StartsWith(line, length, entry.text, entry.length))
            return &entry;
    return nullptr;
}

bool IsFinalResult(const char* line, long length) {
    for (const Word& word : kFinalResults)
        if (StartsWith(line, length, word.text, word.length))
            return true;
    return false;
}

bool IsSuccess(const char* line, long length) {
    return StartsWith(line, length, "OK", 2);
}

bool IsNoCarrier(const char* line, long length) {
    return StartsWith(line, length, "NO CARRIER", 10);
}

bool IsEcho(const char* line, long length) {
    return StartsWith(line, length, "AT", 2);
}

bool IsShortRing(const char* line, long length) {
    return length == 4 && StartsWith(line, length, "RING", 4);
}

std::string_view ReportWord(const char* line, long length) {
    if (length < 3 || (line[0] != '+' && line[0] != '*'))
        return {};
    long end = 1;
    while (end < length && IsWordByte(line[end]))
        ++end;
    if (end == 1 || end >= length || line[end] != ':')
        return {};
    return std::string_view(line + 1, size_t(end - 1));
}

long ReportValueStart(const char* line, long length) {
    long at = long(ReportWord(line, length).size()) + 2;
    while (at < length && line[at] == ' ')
        ++at;
    return at;
}

} // namespace nokia
