#include "simphone/Responder.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace simphone {
namespace {

enum class Form { Exec, Query, Test, Set, Malformed };

constexpr int kCmeNotSupported = 4;
constexpr int kCmeBadParameters = 50;

char Upper(char c) {
    return char(std::toupper(static_cast<unsigned char>(c)));
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string UpperCopy(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

size_t FindAt(std::string_view line) {
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (Upper(line[i]) == 'A' && Upper(line[i + 1]) == 'T')
            return i;
    }
    return std::string_view::npos;
}

// A phone ignores blanks in a command line, except inside quotes.
std::string WithoutBlanks(std::string_view body) {
    std::string out;
    bool quoted = false;
    for (char c : body) {
        quoted ^= c == '"';
        if (quoted || c != ' ')
            out += c;
    }
    return out;
}

// A whole decimal number, nothing around it; false for anything else.
bool ParseInt(std::string_view text, int& value) {
    if (text.empty() || text.size() > 6)
        return false;
    int result = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

// Optional digits at `pos`; -1 when there are none.
int ReadDigits(std::string_view body, size_t& pos) {
    if (pos >= body.size() || !IsDigit(body[pos]))
        return -1;
    int value = 0;
    while (pos < body.size() && IsDigit(body[pos]) && value < 100000)
        value = value * 10 + (body[pos++] - '0');
    return value;
}

Form FormOf(std::string_view args, std::string_view& value) {
    if (args.empty())
        return Form::Exec;
    if (args == "?")
        return Form::Query;
    if (args == "=?")
        return Form::Test;
    if (args[0] == '=') {
        value = args.substr(1);
        return Form::Set;
    }
    return Form::Malformed;
}

std::string ThreeDigits(int value) {
    std::string text = std::to_string(std::clamp(value, 0, 999));
    return std::string(3 - text.size(), '0') + text;
}

const char* CmeText(int code) {
    return code == kCmeNotSupported ? "operation not supported" : "incorrect parameters";
}

} // namespace

Responder::Responder() {
    ResetSettings();
}

void Responder::ResetSettings() {
    echo_ = true;
    crc_ = 0;
    clip_ = 0;
    creg_ = 0;
    cmee_ = 0;
    cr_ = 0;
    cnmi_ = {0, 0, 0, 0, 0};
    autoAnswer_ = 0;
    operatorLongName_ = false;
    sms_.Reset();
}

void Responder::Receive(std::string_view bytes, uint64_t now) {
    RunTimers(now);
    now_ = now;
    std::string echo;
    for (char c : bytes) {
        if (!awaitingPdu_ && AbortLateDial(now))
            continue;
        if (echo_ && !silent_)
            echo += c;
        if (awaitingPdu_) {
            Queue(now, std::move(echo));
            echo.clear();
            TakePduByte(c, now);
        } else if (c == '\r') {
            Queue(now, std::move(echo));
            echo.clear();
            HandleLine(now);
        } else if (c == '\b' || c == 0x7f) {
            if (!line_.empty())
                line_.pop_back();
        } else if (c != '\n') {
            if (line_.size() < kMaxCommandLine)
                line_ += c;
            else
                lineTooLong_ = true;
        }
    }
    Queue(now, std::move(echo));
}

void Responder::HandleLine(uint64_t now) {
    std::string line = std::move(line_);
    line_.clear();
    bool tooLong = lineTooLong_;
    lineTooLong_ = false;
    size_t at = FindAt(line);
    if (at == std::string::npos)
        return; // line noise: a phone waits for "AT"
    std::string_view command = std::string_view(line).substr(at);
    log_.emplace_back(command);
    if (silent_ || (callListSilent_ && UpperCopy(command) == "AT+CLCC"))
        return;
    Reply reply;
    extraDelay_ = 0;
    if (tooLong)
        reply.final = Final::Error;
    else
        reply = Execute(WithoutBlanks(command.substr(2)));
    QueueReply(reply, now);
    if (std::exchange(lateDial_, false))
        lateDialDue_ = lastReplyDue_;
}

Responder::Reply Responder::Execute(std::string_view body) {
    Reply reply;
    size_t pos = 0;
    while (pos < body.size() && reply.final == Final::Ok) {
        char c = body[pos];
        if (c == ';') {
            ++pos;
        } else if (c == '+') {
            size_t nameEnd = pos + 1;
            while (nameEnd < body.size() && IsAlnum(body[nameEnd]))
                ++nameEnd;
            size_t argsEnd = std::min(body.find(';', nameEnd), body.size());
            std::string name = UpperCopy(body.substr(pos + 1, nameEnd - pos - 1));
            if (!ExecuteExtended(name, body.substr(nameEnd, argsEnd - nameEnd), reply) &&
                reply.final == Final::Ok)
                reply.final = Final::Error;
            pos = argsEnd;
        } else if (!ExecuteBasic(body, pos, reply) && reply.final == Final::Ok) {
            reply.final = Final::Error;
        }
    }
    return reply;
}

bool Responder::ExecuteBasic(std::string_view body, size_t& pos, Reply& reply) {
    char c = Upper(body[pos++]);
    if (c == 'S')
        return ExecuteRegister(body, pos, reply);
    if (c == '&') {
        char sub = pos < body.size() ? Upper(body[pos++]) : 0;
        ReadDigits(body, pos);
        if (sub != 'F')
            return false;
        ResetSettings();
        return true;
    }
    if (c == 'D')
        return Dial(body, pos, reply);
    int value = ReadDigits(body, pos);
    switch (c) {
    case 'E':
        if (value > 1)
            return false;
        echo_ = value == 1;
        return true;
    case 'Z':
        ResetSettings();
        return true;

    case 'A':
        // The caller may have gone just before: the answer finds no call.
        if (answerNoCarrier_ || call_ != CallState::Ringing) {
            EndCall();
            reply.final = Final::NoCarrier;
            return false;
        }
        Answered();
        extraDelay_ = answerDelay_;
        return true;
    case 'H':
        if (value > 0)
            return false;
        EndCall();
        return true;
    case 'V':
        return value == 1; // only verbose results are spoken here
    case 'Q':
        return value <= 0;
    default:
        return false;
    }
}

bool Responder::ExecuteRegister(std::string_view body, size_t& pos, Reply& reply) {
    int reg = ReadDigits(body, pos);
    if (reg < 0 || pos >= body.size())
        return false;
    char op = body[pos++];
    if (op == '?') {
        if (reg == 0)
            reply.lines.push_back(ThreeDigits(autoAnswer_));
        else if (reg == 1 && ringCounterShown_)
            reply.lines.push_back(ThreeDigits(ringCounter_));
        else if (reg == 1)
            return true;
        else
            return false;
        return true;
    }
    if (op != '=')
        return false;
    int value = ReadDigits(body, pos);
    if (reg != 0 || value < 0 || value > 255)
        return false; // S1 counts rings and cannot be written
    autoAnswer_ = value;
    return true;
}

bool Responder::Fail(Reply& reply, int cmeError) {
    reply.final = Final::CmeError;
    reply.cmeError = cmeError;
    return false;
}

bool Responder::SetFlag(std::string_view args, int max, int& flag, Reply& reply) {
    int value = 0;
    if (!ParseInt(args, value) || value > max)
        return Fail(reply, kCmeBadParameters);
    flag = value;
    return true;
}

bool Responder::ExecuteExtended(std::string_view name, std::string_view args, Reply& reply) {
    if (sms_.Handles(name))
        return ExecuteSms(name, args, reply);
    std::string_view value;
    Form form = FormOf(args, value);
    if (form == Form::Malformed)
        return false;
    auto unsupported = [&reply] { return Fail(reply, kCmeNotSupported); };
    auto line = [&reply](std::string text) {
        reply.lines.push_back(std::move(text));
        return true;
    };
    auto flag = [&](const char* prefix, int max, int& target) {
        if (form == Form::Set)
            return SetFlag(value, max, target, reply);
        if (form == Form::Query)
            return line(std::string(prefix) + ": " + std::to_string(target));
        if (form == Form::Test)
            return line(std::string(prefix) + ": (0-" + std::to_string(max) + ")");
        return unsupported();
    };
    auto identity = [&](const std::string& text) {
        if (form == Form::Exec)
            return line(text);
        return form == Form::Test ? true : unsupported();
    };

    if (name == "CSQ") {
        if (form == Form::Exec)
            return line("+CSQ: " + std::to_string(rssi_) + ",99");
        return form == Form::Test ? line("+CSQ: (0-31,99),(99)") : unsupported();
    }
    if (name == "CBC") {
        if (form == Form::Exec)
            return line("+CBC: " + std::to_string(batteryStatus_) + "," +
                        std::to_string(batteryLevel_));
        return form == Form::Test ? line("+CBC: (0-3),(0-100)") : unsupported();
    }
    if (name == "COPS") {
        if (form == Form::Query && operatorNamedLate_ && !operatorLongName_)
            return line("+COPS: 0");
        if (form == Form::Query)
            return line("+COPS: 0,0,\"" + operator_ + "\"");
        if (form == Form::Test)
            return line("+COPS: (2,\"" + operator_ + "\"),,(0-4),(0,2)");
        if (form == Form::Set && value.substr(0, 2) == "3,")
            operatorLongName_ = value == "3,0";
        return form == Form::Set ? true : unsupported();
    }
    if (name == "CREG") {
        if (form == Form::Query && creg_ == 2)
            return line("+CREG: 2,1,\"" + lac_ + "\",\"" + cell_ + "\"");
        if (form == Form::Query)
            return line("+CREG: " + std::to_string(creg_) + ",1");
        return flag("+CREG", 2, creg_);
    }
    if (name == "CLIP") {
        if (form == Form::Query)
            return line("+CLIP: " + std::to_string(clip_) + ",1");
        return flag("+CLIP", 1, clip_);
    }
    if (name == "CRC")
        return flag("+CRC", 1, crc_);
    if (name == "CR")
        return flag("+CR", 1, cr_);
    if (name == "CMEE")
        return flag("+CMEE", 2, cmee_);
    if (name == "CNMI") {
        static const int kMax[5] = {3, 3, 3, 2, 1};
        if (form == Form::Query) {
            std::string text = "+CNMI: ";
            for (size_t i = 0; i < cnmi_.size(); ++i)
                text += (i ? "," : "") + std::to_string(cnmi_[i]);
            return line(text);
        }
        if (form == Form::Test)
            return line("+CNMI: (0-3),(0-3),(0-3),(0-2),(0-1)");
        if (form != Form::Set)
            return unsupported();
        std::vector<int> fields = cnmi_;
        size_t index = 0;
        for (size_t start = 0; start <= value.size(); ++index) {
            size_t comma = std::min(value.find(',', start), value.size());
            std::string_view field = value.substr(start, comma - start);
            int number = 0;
            if (index >= fields.size() ||
                (!field.empty() && (!ParseInt(field, number) || number > kMax[index])))
                return Fail(reply, kCmeBadParameters);
            if (!field.empty())
                fields[index] = number;
            start = comma + 1;
        }
        cnmi_ = fields;
        return true;
    }
    if (name == "CLCC") {
        if (form == Form::Exec && !callListShown_)
            return false;
        if (form == Form::Exec && call_ != CallState::Idle)
            return line(CallListLine());
        return form == Form::Exec || form == Form::Test ? true : unsupported();
    }
    if (name == "CHUP") {
        if (form == Form::Exec && answerNoCarrier_) {
            EndCall();
            reply.final = Final::NoCarrier;
            return false;
        }
        if (form == Form::Exec)
            EndCall();
        return form == Form::Exec || form == Form::Test ? true : unsupported();
    }
    if (name == "CPAS") {
        int status = call_ == CallState::Ringing ? 3 : call_ == CallState::Active ? 4 : 0;
        return form == Form::Exec ? line("+CPAS: " + std::to_string(status)) : identity("");
    }
    if (name == "GMM" || name == "CGMM")
        return identity(model_);
    if (name == "GMI" || name == "CGMI")
        return identity("Nokia");
    if (name == "GMR" || name == "CGMR")
        return identity("V 5.22");
    if (name == "GSN" || name == "CGSN")
        return identity(imei_);
    return false;
}

std::string Responder::FinalText(const Reply& reply) const {
    switch (reply.final) {
    case Final::Ok:
        return "OK";
    case Final::NoCarrier:
        return "NO CARRIER";
    case Final::NoDialtone:
        return "NO DIALTONE";
    case Final::Busy:
        return "BUSY";
    case Final::NoAnswer:
        return "NO ANSWER";
    case Final::CmeError:
        if (cmee_ == 1)
            return "+CME ERROR: " + std::to_string(reply.cmeError);
        if (cmee_ == 2)
            return std::string("+CME ERROR: ") + CmeText(reply.cmeError);
        return "ERROR";
    case Final::CmsError:
        return "+CMS ERROR: " + std::to_string(reply.cmsError);
    case Final::Error:
        return "ERROR";
    }
    return "ERROR";
}

void Responder::Queue(uint64_t due, std::string bytes) {
    if (bytes.empty())
        return;
    auto later = std::upper_bound(output_.begin(), output_.end(), due,
                                  [](uint64_t at, const Pending& p) { return at < p.due; });
    output_.insert(later, Pending{due, std::move(bytes)});
}

void Responder::QueueReply(const Reply& reply, uint64_t now) {
    // A phone answers its commands in order, so a slow reply holds back the next one.
    uint64_t due = std::max(now, lastReplyDue_) + replyDelay_ + extraDelay_;
    lastReplyDue_ = due;
    if (reply.prompt) {
        awaitingPdu_ = true;
        pdu_.clear();
        Queue(due, "\r\n> "); // no line end: the computer types the PDU behind it
        return;
    }
    std::string text;
    for (const std::string& line : reply.lines)
        text += "\r\n" + line + "\r\n";
    text += "\r\n" + FinalText(reply) + "\r\n";
    Queue(due, std::move(text));
}

void Responder::Unsolicited(const std::string& line, uint64_t now) {
    Queue(now, "\r\n" + line + "\r\n");
}

std::string Responder::TakeOutput(uint64_t now) {
    RunTimers(now);
    std::string out;
    size_t due = 0;
    while (due < output_.size() && output_[due].due <= now)
        out += output_[due++].bytes;
    output_.erase(output_.begin(), output_.begin() + long(due));
    return out;
}

std::optional<uint64_t> Responder::NextDeadline() const {
    std::optional<uint64_t> next;
    auto consider = [&next](uint64_t at) { next = next ? std::min(*next, at) : at; };
    if (!output_.empty())
        consider(output_.front().due);
    if (call_ == CallState::Ringing)
        consider(nextRing_);
    if (counterReset_)
        consider(*counterReset_);
    ConsiderDialDeadlines(next);
    return next;
}

void Responder::Ring(const std::string& number, int rings, uint64_t now, uint64_t periodMs,
                     bool plusDropped) {
    RunTimers(now);
    now_ = now;
    call_ = CallState::Ringing;
    caller_ = number;
    plusDropped_ = plusDropped;
    ringsLeft_ = rings > 0 ? rings : -1;
    ringPeriod_ = std::max<uint64_t>(periodMs, 1);
    ringCounter_ = 0;
    nextRing_ = now;
    ReportCallState(kCallAlerting);
    RunTimers(now);
}

void Responder::Hangup(uint64_t now) {
    RunTimers(now);
    now_ = now;
    bool answered = call_ == CallState::Active;
    EndCall();
    if (answered)
        Unsolicited("NO CARRIER", now);
}

void Responder::HangupRemote(uint64_t now) {
    RunTimers(now);
    now_ = now;
    bool onCall = call_ != CallState::Idle;
    EndCall();
    if (onCall)
        Unsolicited("NO CARRIER", now);
}

void Responder::Pickup(uint64_t now) {
    RunTimers(now);
    now_ = now;
    if (call_ == CallState::Ringing)
        Answered();
}

void Responder::Answered() {
    call_ = CallState::Active;
    ReportCallState(kCallActive);
}

void Responder::EndCall() {
    if (call_ != CallState::Idle)
        ReportCallState(kCallIdle);
    call_ = CallState::Idle;
    caller_.clear();
    ringsLeft_ = 0;
    outgoing_ = false;
}

void Responder::ReportCallState(int state) {
    if (!callStateReports_)
        return;
    std::string line = "*ECAV: 1," + std::to_string(state) + ",1";
    if (state == kCallAlerting)
        line += ",,,\"" + CallerAsSent() + "\"," + NumberType();
    Unsolicited(line, now_);
}

std::string Responder::NumberType() const {
    return !caller_.empty() && caller_[0] == '+' ? "145" : "129";
}

std::string Responder::CallerAsSent() const {
    return plusDropped_ && !caller_.empty() && caller_[0] == '+' ? caller_.substr(1) : caller_;
}

// One voice call, not in a conference: an incoming one ringing (4) or
// active (0), or one placed: dialling (2), alerting (3) or active (0).
std::string Responder::CallListLine() const {
    const char* state = call_ == CallState::Active ? "0" : "4";
    if (call_ == CallState::Dialling)
        state = alerting_ ? "3" : "2";
    return std::string("+CLCC: 1,") + (outgoing_ ? "0," : "1,") + state + ",0,0,\"" +
           CallerAsSent() + "\"," + NumberType();
}

void Responder::RunTimers(uint64_t now) {
    RunDialTimers(now);
    while (call_ == CallState::Ringing && nextRing_ <= now) {
        if (ringsLeft_ == 0) {
            now_ = nextRing_;
            EndCall(); // the caller gave up one period after the last ring
            break;
        }
        uint64_t at = nextRing_;
        nextRing_ = at + ringPeriod_;
        if (ringsLeft_ > 0)
            --ringsLeft_;
        RingOnce(at);
    }
    if (counterReset_ && *counterReset_ <= now) {
        ringCounter_ = 0;
        counterReset_.reset();
    }
}

void Responder::RingOnce(uint64_t at) {
    ++ringCounter_;
    // The counter outlives the gap between two rings of the call.
    counterReset_ = at + std::max(kRingCounterResetMs, 2 * ringPeriod_);
    Unsolicited(crc_ ? "+CRING: VOICE" : "RING", at);
    if (clip_)
        Unsolicited("+CLIP: \"" + CallerAsSent() + "\"," + NumberType(), at);
    if (autoAnswer_ > 0 && ringCounter_ >= autoAnswer_) {
        now_ = at;
        Answered();
    }
}

void Responder::SetBattery(int status, int level) {
    batteryStatus_ = status;
    batteryLevel_ = level;
}

void Responder::MoveToCell(const std::string& lac, const std::string& cell, uint64_t now) {
    lac_ = lac;
    cell_ = cell;
    if (creg_ == 2)
        Unsolicited("+CREG: 1,\"" + lac_ + "\",\"" + cell_ + "\"", now);
}

void Responder::SendGarbage(uint64_t now) {
    // Line noise: no NUL, but bytes no reply holds, ended like a line.
    Queue(now, "\r\n\x01\x7f~#%&\xfe\xff$*@!\x1b\x02\x90\xa5\r\n");
}

void Responder::SendLongLine(uint64_t now, size_t bytes) {
    std::string line = "\r\n";
    for (size_t i = 0; i < bytes; ++i)
        line += char('0' + i % 10);
    Queue(now, line + "\r\n");
}

} // namespace simphone

namespace simphone {

bool Responder::ExecuteSms(std::string_view name, std::string_view args, Reply& reply) {
    SmsAnswer answer = sms_.Execute(name, args);
    reply.lines.insert(reply.lines.end(), answer.lines.begin(), answer.lines.end());
    reply.prompt = answer.prompt;
    if (answer.cmsError) {
        reply.final = Final::CmsError;
        reply.cmsError = answer.cmsError;
        return false;
    }
    return !answer.error;
}

// After the prompt: hex digits up to Ctrl-Z, which sends them; ESC gives up.
void Responder::TakePduByte(char c, uint64_t now) {
    if (c != 0x1A && c != 0x1B) {
        if (c != '\r' && c != '\n' && pdu_.size() < kMaxCommandLine)
            pdu_ += c;
        return;
    }
    awaitingPdu_ = false;
    Reply reply;
    extraDelay_ = 0;
    log_.push_back(c == 0x1A ? "PDU " + pdu_ : "PDU cancelled");
    if (c == 0x1A) {
        SmsAnswer answer = sms_.Submit(pdu_);
        reply.lines = answer.lines;
        if (answer.cmsError) {
            reply.final = Final::CmsError;
            reply.cmsError = answer.cmsError;
        }
    }
    pdu_.clear();
    QueueReply(reply, now);
}

int Responder::ReceiveSms(const SmsDeliver& message, uint64_t now) {
    RunTimers(now);
    int index = sms_.Store(EncodeDeliver(message));
    if (index && cnmi_.size() > 1 && cnmi_[1] >= 1)
        Unsolicited("+CMTI: \"SM\"," + std::to_string(index), now);
    return index;
}

} // namespace simphone
