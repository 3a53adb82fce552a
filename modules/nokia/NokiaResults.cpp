#include "NokiaResults.h"

#include <cstring>

namespace nokia {
namespace {

constexpr PrefixEntry kPrefixes[] = {
    {"+CSQ: ", 6, ResultPrefix::Signal},        {"+CBC: ", 6, ResultPrefix::Battery},
    {"+CREG: ", 7, ResultPrefix::Registration}, {"+CRING: ", 8, ResultPrefix::Ring},
    {"+CLIP: ", 7, ResultPrefix::Caller},       {"+COPS: ", 7, ResultPrefix::Operator},
};

struct Word {
    const char* text;
    long length;
};

// Extended error reports ("+CME ERROR: ...") are not final results here:
// they start with '+', and the phone still ends the command with a line of
// its own.
constexpr Word kFinalResults[] = {{"OK", 2}, {"ERROR", 5}};

bool StartsWith(const char* line, long length, const char* text, long textLength) {
    return length >= textLength && std::memcmp(line, text, size_t(textLength)) == 0;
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

bool IsEcho(const char* line, long length) {
    return StartsWith(line, length, "AT", 2);
}

} // namespace nokia
