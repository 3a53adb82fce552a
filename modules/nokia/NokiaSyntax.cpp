#include "NokiaSyntax.h"

#include <cstring>

namespace nokia {

long FindRowEnd(const char* buffer, long held, long start) {
    if (held <= 0)
        return 0;
    long end = held < kRxCapacity ? held : kRxCapacity;
    for (long i = start < 0 ? 0 : start; i < end; ++i)
        if (IsLineEnd(buffer[i]) || buffer[i] == '\0')
            return i;
    return end;
}

RowSplit SplitRow(const char* buffer, long held, long scanned) {
    long pos = FindRowEnd(buffer, held, scanned);
    if (pos >= kRxCapacity)
        return {RowSplit::Stuck, 0, 0};
    if (pos >= held)
        return {RowSplit::Incomplete, 0, 0};
    long consumed = pos + 1;
    while (consumed < held && IsLineEnd(buffer[consumed]))
        ++consumed;
    return {pos > 0 ? RowSplit::Line : RowSplit::Blank, pos, consumed};
}

long DropFront(char* buffer, long held, long count) {
    if (count <= 0 || held <= 0)
        return 0;
    if (count > held)
        count = held;
    std::memmove(buffer, buffer + count, size_t(held - count));
    buffer[held - count] = '\0';
    return count;
}

} // namespace nokia
