// The line splitter of the Nokia driver: pure functions over the receive
// buffer that find where a line ends and remove what was consumed. They see
// only bytes; what a line means is decided elsewhere.
#pragma once

namespace nokia {

// Data bytes the receive buffer holds; one more byte keeps it terminated.
constexpr long kRxCapacity = 1024;

inline bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Index of the first CR, LF or NUL of the first `held` bytes at or after
// `start`; `held` when there is none (the line is not complete yet), and
// kRxCapacity when a full buffer holds none. 0 for an empty buffer.
long FindRowEnd(const char* buffer, long held, long start);

// One step of splitting: the line at the front of the buffer, if any, and
// how many bytes the step consumes (the line, its terminator and every CR or
// LF after it).
struct RowSplit {
    enum Kind {
        Incomplete, // no terminator yet: wait for more bytes
        Stuck,      // a full buffer without a terminator
        Line,       // lineLength > 0 bytes of a line at the front
        Blank,      // only line ends at the front
    } kind;
    long lineLength;
    long consumed;
};

// `scanned`: how many bytes at the front are already known to hold no line
// end, so that a long line arriving in small chunks is scanned only once.
RowSplit SplitRow(const char* buffer, long held, long scanned = 0);

// Removes `count` bytes from the front of the `held` bytes and terminates
// what is left; the bytes behind the terminator are not looked at again. Returns the number removed
// (0 when `count` is 0 or less).
long DropFront(char* buffer, long held, long count);

} // namespace nokia
