// What a line from the phone is, by its first bytes: the tables of final
// results and of result prefixes, and lookups over them.
#pragma once

#include <string_view>

namespace nokia {

enum class ResultPrefix {
    Signal,       // "+CSQ: "
    Battery,      // "+CBC: "
    Registration, // "+CREG: "
    Ring,         // "+CRING: "
    Caller,       // "+CLIP: "
    Operator,     // "+COPS: "
    CallList,     // "+CLCC: ", one call of the phone's list
};

struct PrefixEntry {
    const char* text;
    long length; // compared bytes, the blank after the colon included
    ResultPrefix kind;
};

// The prefix entry whose text starts `line`, in table order; null for none.
const PrefixEntry* FindResultPrefix(const char* line, long length);

// A line that ends a command: "OK", "ERROR", the call results ("NO CARRIER",
// "BUSY", "NO ANSWER", "NO DIALTONE") and the extended error reports
// ("+CME ERROR: n", "+CMS ERROR: n"). A longer word counts too.
bool IsFinalResult(const char* line, long length);

// "OK": the command was carried out.
bool IsSuccess(const char* line, long length);

// "NO CARRIER": the call is gone (or never came to be).
bool IsNoCarrier(const char* line, long length);

// The phone echoing a command back: the line starts with "AT".
bool IsEcho(const char* line, long length);

// The short ring result, sent when extended ring results are off.
bool IsShortRing(const char* line, long length);

// A report of the form "+WORD: ..." or "*WORD: ...": the WORD; empty for
// any other line.
std::string_view ReportWord(const char* line, long length);

// The bytes after a report's colon and the blanks behind it.
long ReportValueStart(const char* line, long length);

} // namespace nokia
