// Field scanners for the result lines of the phone. Each reads one line
// (`length` bytes, without its terminator) and fills a fixed-size field; a
// field keeps at most its size minus one bytes and is always terminated.
#pragma once

namespace nokia {

constexpr long kNumberFieldSize = 6; // a numeric field of "+CSQ: " or "+CBC: "
constexpr long kTextFieldSize = 20;  // the text of a prefixed result
constexpr long kReplyTextSize = 51;  // a plain-text reply

using NumberField = char[kNumberFieldSize];
using TextField = char[kTextFieldSize];
using ReplyText = char[kReplyTextSize];

// Leading blanks, an optional sign, decimal digits up to the first other
// byte; 0 without digits. Saturates instead of overflowing.
long ScanNumber(const char* text);

// Whether the text, after leading blanks, starts with a decimal digit.
bool StartsWithDigit(const char* text);

// Copies line[from ...] into `field` up to the first byte of `stops` or the
// end of the line, leaving out every byte of `dropped`. Returns the index at
// which the copy stopped (the stop byte or `length`), even when the field
// was full before that.
long CopyField(char* field, long size, const char* line, long length, long from, const char* stops,
               const char* dropped);

// "+CSQ: <rssi>,<ber>": the received-signal value times 5.
long ScanSignal(const char* line, long length);

struct Battery {
    long status;
    long level;
};
// "+CBC: <status>,<level>".
Battery ScanBattery(const char* line, long length);

// "+CREG: <n>,<lac>,<ci>": what follows the first comma, without quotes or
// commas; empty when there is no comma.
void ScanRegistration(const char* line, long length, TextField& text);

// "+CRING: <type>": the ring type.
void ScanRingType(const char* line, long length, TextField& text);

// "+CLIP: "<number>",<type>": the number without quotes. An international
// number (type 145) that came without its "+" gets it.
void ScanCaller(const char* line, long length, TextField& text);

// "+CLCC: <id>,<dir>,<stat>,<mode>,<mpty>[,<number>,<type>]": the call's
// state (0 active, 1 held, 2 dialling, 3 alerting, 4 incoming, 5 waiting);
// -1 without that field.
long ScanCallState(const char* line, long length);

// "+COPS: <mode>,<format>,"<operator>"": the operator without quotes; false
// when the line has fewer than three fields.
bool ScanOperator(const char* line, long length, TextField& text);

// A plain-text reply: the line up to its first comma.
void ScanReplyText(const char* line, long length, ReplyText& text);

} // namespace nokia
