#include "NokiaFields.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace nokia {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsOneOf(const char* set, char c) {
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

long FieldNumber(const char* line, long length, long from, long& end) {
    NumberField field;
    end = CopyField(field, kNumberFieldSize, line, length, from, ",", "");
    return ScanNumber(field);
}

// Index just after the `count`-th comma, or -1 when the line has fewer.
long AfterComma(const char* line, long length, int count) {
    for (long i = 0; i < length; ++i)
        if (line[i] == ',' && --count == 0)
            return i + 1;
    return -1;
}

} // namespace

long ScanNumber(const char* text) {
    while (IsBlank(*text))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long value = 0;
    for (; IsDigit(*text); ++text) {
        int digit = *text - '0';
        if (value > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool StartsWithDigit(const char* text) {
    while (IsBlank(*text))
        ++text;
    return IsDigit(*text);
}

long CopyField(char* field, long size, const char* line, long length, long from, const char* stops,
               const char* dropped) {
    long kept = 0;
    long i = from < 0 ? length : from;
    for (; i < length; ++i) {
        char c = line[i];
        if (c == '\0' || IsOneOf(stops, c))
            break;
        if (IsOneOf(dropped, c))
            continue;
        if (kept < size - 1)
            field[kept++] = c;
    }
    field[kept] = '\0';
    return i;
}

long ScanSignal(const char* line, long length) {
    long end;
    // The field starts at the blank after the colon; the conversion skips it.
    return FieldNumber(line, length, 5, end) * 5;
}

Battery ScanBattery(const char* line, long length) {
    Battery battery{};
    long end;
    battery.status = FieldNumber(line, length, 6, end);
    battery.level = FieldNumber(line, length, end + 1, end);
    return battery;
}

void ScanRegistration(const char* line, long length, TextField& text) {
    CopyField(text, kTextFieldSize, line, length, AfterComma(line, length, 1), "", "\",");
}

void ScanRingType(const char* line, long length, TextField& text) {
    CopyField(text, kTextFieldSize, line, length, 8, ",", "");
}

void ScanCaller(const char* line, long length, TextField& text) {
    constexpr long kInternational = 145;
    long end = CopyField(text, kTextFieldSize, line, length, 7, ",", "\"");
    if (end >= length || text[0] == '\0' || text[0] == '+')
        return;
    long type = FieldNumber(line, length, end + 1, end);
    if (type != kInternational)
        return;
    size_t kept = std::min(std::strlen(text), size_t(kTextFieldSize - 2));
    std::memmove(text + 1, text, kept);
    text[0] = '+';
    text[kept + 1] = '\0';
}

long ScanCallState(const char* line, long length) {
    long from = AfterComma(line, length, 2);
    if (from < 0 || from >= length || !IsDigit(line[from]))
        return -1;
    long end;
    return FieldNumber(line, length, from, end);
}

bool ScanOperator(const char* line, long length, TextField& text) {
    long from = AfterComma(line, length, 2);
    if (from < 0)
        return false;
    CopyField(text, kTextFieldSize, line, length, from, ",", "\"");
    return true;
}

void ScanReplyText(const char* line, long length, ReplyText& text) {
    CopyField(text, kReplyTextSize, line, length, 0, ",", "");
}

} // namespace nokia
