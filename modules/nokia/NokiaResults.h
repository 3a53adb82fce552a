// What a line from the phone is, by its first bytes: the tables of final
// results and of result prefixes, and lookups over them.
#pragma once

namespace nokia {

enum class ResultPrefix {
    Signal,       // "+CSQ: "
    Battery,      // "+CBC: "
    Registration, // "+CREG: "
    Ring,         // "+CRING: "
    Caller,       // "+CLIP: "
    Operator,     // "+COPS: "
};

struct PrefixEntry {
    const char* text;
    long length; // compared bytes, the blank after the colon included
    ResultPrefix kind;
};

// The prefix entry whose text starts `line`, in table order; null for none.
const PrefixEntry* FindResultPrefix(const char* line, long length);

// "OK" or "ERROR" at the start of the line (a longer word counts too).
bool IsFinalResult(const char* line, long length);

// The phone echoing a command back: the line starts with "AT".
bool IsEcho(const char* line, long length);

} // namespace nokia
