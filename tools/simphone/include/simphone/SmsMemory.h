// The simulated phone's text messages: the memory where received messages
// wait at numbered places, and the answers to the commands of TS 27.005 in
// PDU mode (AT+CMGF, AT+CMGR, AT+CMGL, AT+CMGS, AT+CMGD, AT+CPMS).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "simphone/SmsPdu.h"

namespace simphone {

struct SmsAnswer {
    std::vector<std::string> lines;
    bool error = false;  // a plain ERROR
    int cmsError = 0;    // +CMS ERROR: n when not 0
    bool prompt = false; // AT+CMGS: "> " and the PDU next
};

class SmsMemory {
public:
    static constexpr int kCapacity = 30;
    // The phone's message status values.
    static constexpr int kUnread = 0, kRead = 1, kAll = 4;
    // 27.005: memory full, invalid memory index, operation not allowed,
    // invalid PDU mode parameter.
    static constexpr int kMemoryFull = 322, kBadIndex = 321, kNotAllowed = 302, kBadPdu = 304;

    // Stores a received message; its index, or 0 when the memory is full.
    int Store(const SmsPdu& pdu);
    // Whether the command is one of these; `answer` tells how it went.
    bool Handles(std::string_view name) const;
    SmsAnswer Execute(std::string_view name, std::string_view args);
    // The PDU typed after the prompt, up to Ctrl-Z.
    SmsAnswer Submit(const std::string& hex);
    void Reset() { textMode_ = false; }

    // Off: every AT+CMGS is refused with +CMS ERROR: `code`; 0 accepts again.
    void SetSendFailure(int code) { sendFailure_ = code; }
    // The PDUs AT+CMGS took (with the service centre as sent), in order.
    const std::vector<std::string>& Submitted() const { return submitted_; }
    // The indexes in use.
    std::vector<int> Indexes() const;

private:
    struct Stored {
        int status = kUnread;
        SmsPdu pdu;
    };

    SmsAnswer Read(std::string_view args);
    SmsAnswer List(std::string_view args);
    SmsAnswer Delete(std::string_view args);
    SmsAnswer StartSubmit(std::string_view args);

    std::map<int, Stored> stored_;
    bool textMode_ = false;
    int sendFailure_ = 0;
    int awaitedLength_ = 0;
    int nextReference_ = 1;
    std::vector<std::string> submitted_;
};

} // namespace simphone
