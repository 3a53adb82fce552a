// The simulated phone's text messages: what it hands over is read back with
// the system's own PDU decoder, and what it takes is checked as a phone does.
#include <gtest/gtest.h>

#include <simphone/ControlLine.h>
#include <simphone/Phone.h>
#include <simphone/Responder.h>
#include <simphone/SmsPdu.h>

#include <string>

#include "Mox_SmsDecoder.h"
#include "Mox_SmsEncoder.h"

using simphone::Responder;
using simphone::SmsDeliver;

namespace {

std::string Say(Responder& phone, const std::string& command, uint64_t now = 0) {
    phone.Receive(command + "\r", now);
    return phone.TakeOutput(now);
}

Responder SmsPhone() {
    Responder phone;
    Say(phone, "ATE0");
    Say(phone, "AT+CNMI=2,1,2,0,0");
    Say(phone, "AT+CMGF=0");
    return phone;
}

SmsDeliver Message(const std::string& sender, const std::u16string& text) {
    SmsDeliver message;
    message.sender = sender;
    message.text = text;
    message.utcSeconds = 1798761600; // 2027-01-01 00:00 UTC
    return message;
}

// The +CMGR answer's length and PDU line, decoded.
Mox_Sms::Decoded ReadBack(Responder& phone, int index, int status = 0) {
    std::string reply = Say(phone, "AT+CMGR=" + std::to_string(index));
    std::string header = "+CMGR: " + std::to_string(status) + ",,";
    size_t at = reply.find(header);
    EXPECT_NE(at, std::string::npos) << reply;
    size_t lineEnd = reply.find("\r\n", at);
    size_t pduStart = reply.find_first_not_of("\r\n", lineEnd);
    size_t pduEnd = reply.find("\r\n", pduStart);
    int length = std::stoi(reply.substr(at + header.size(), lineEnd - at - header.size()));
    EXPECT_NE(reply.find("\r\nOK\r\n", pduEnd), std::string::npos) << reply;
    return Mox_Sms::DecodeHex(reply.substr(pduStart, pduEnd - pduStart), size_t(length));
}

} // namespace

TEST(SimPhoneSms, DeliversMessagesTheDecoderReads) {
    struct Case {
        const char* sender;
        std::u16string text;
        bool ucs2;
        Mox_Sms::NumberType type;
        Mox_Sms::Alphabet alphabet;
    } cases[] = {
        {"+393471234567", u"Ciao, a che ora? [5€]", false, Mox_Sms::NumberType::International,
         Mox_Sms::Alphabet::Gsm7},
        {"3471234567", u"Arrivo 😀 così", false, Mox_Sms::NumberType::Unknown,
         Mox_Sms::Alphabet::Ucs2},
        {"+39347", u"plain", true, Mox_Sms::NumberType::International, Mox_Sms::Alphabet::Ucs2},
        {"Vodafone", u"Credito residuo 5 EUR", false, Mox_Sms::NumberType::Alphanumeric,
         Mox_Sms::Alphabet::Gsm7},
    };
    Responder phone = SmsPhone();
    int index = 0;
    for (const Case& c : cases) {
        SmsDeliver message = Message(c.sender, c.text);
        message.ucs2 = c.ucs2;
        EXPECT_EQ(phone.ReceiveSms(message, 0), ++index);
        EXPECT_EQ(phone.TakeOutput(0), "\r\n+CMTI: \"SM\"," + std::to_string(index) + "\r\n");
        Mox_Sms::Decoded decoded = ReadBack(phone, index);
        ASSERT_EQ(decoded.error, Mox_Sms::Error::None) << c.sender;
        EXPECT_EQ(decoded.message.address.type, c.type) << c.sender;
        EXPECT_EQ(decoded.message.address.text,
                  std::u16string(c.sender, c.sender + strlen(c.sender)));
        EXPECT_EQ(decoded.message.alphabet, c.alphabet) << c.sender;
        EXPECT_EQ(decoded.message.text, c.text) << c.sender;
        EXPECT_EQ(decoded.message.sent.UtcSeconds(), 1798761600);
        EXPECT_EQ(decoded.message.sent.zoneQuarters, 4);
    }
    // Read once, a message is listed as read.
    EXPECT_EQ(ReadBack(phone, 1, 1).message.text, cases[0].text);
}

TEST(SimPhoneSms, PartsCarryTheirConcatenationHeader) {
    Responder phone = SmsPhone();
    SmsDeliver message = Message("+39347", u"seconda parte");
    message.reference = 9;
    message.total = 3;
    message.sequence = 2;
    phone.ReceiveSms(message, 0);
    Mox_Sms::Decoded decoded = ReadBack(phone, 1);
    ASSERT_EQ(decoded.error, Mox_Sms::Error::None);
    ASSERT_TRUE(decoded.message.part.has_value());
    EXPECT_EQ(decoded.message.part->reference, 9);
    EXPECT_EQ(decoded.message.part->total, 3);
    EXPECT_EQ(decoded.message.part->sequence, 2);
    EXPECT_EQ(decoded.message.text, u"seconda parte");
}

TEST(SimPhoneSms, ListsUnreadMessagesAndDeletesByIndex) {
    Responder phone = SmsPhone();
    phone.ReceiveSms(Message("+39347", u"uno"), 0);
    phone.ReceiveSms(Message("+39348", u"due"), 0);
    phone.TakeOutput(0);
    ReadBack(phone, 1);
    std::string list = Say(phone, "AT+CMGL=0");
    EXPECT_EQ(list.find("+CMGL: 1,"), std::string::npos) << list;
    EXPECT_NE(list.find("+CMGL: 2,0,,"), std::string::npos) << list;
    EXPECT_EQ(Say(phone, "AT+CMGL=0"), "\r\nOK\r\n") << "listed once, now read";
    EXPECT_NE(Say(phone, "AT+CMGL=4").find("+CMGL: 2,1,,"), std::string::npos);

    EXPECT_EQ(Say(phone, "AT+CMGD=1"), "\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT+CMGD=1"), "\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(Say(phone, "AT+CMGR=1"), "\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(Say(phone, "AT+CMGR=x"), "\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(phone.Sms().Indexes(), std::vector<int>{2});
    // The freed place takes the next message.
    EXPECT_EQ(phone.ReceiveSms(Message("+39349", u"tre"), 0), 1);
    EXPECT_EQ(phone.TakeOutput(0), "\r\n+CMTI: \"SM\",1\r\n");
    EXPECT_EQ(Say(phone, "AT+CMGF=1"), "\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT+CMGR=1"), "\r\n+CMS ERROR: 302\r\n") << "PDU mode only";
}

TEST(SimPhoneSms, SendsAfterThePromptAndCtrlZ) {
    Responder phone = SmsPhone();
    Mox_Sms::SubmitRequest request;
    request.destination = u"+393471234567";
    request.text = u"Va bene, a dopo";
    Mox_Sms::Encoded encoded = Mox_Sms::EncodeSubmit(request);
    ASSERT_EQ(encoded.error, Mox_Sms::Error::None);
    const Mox_Sms::SubmitPart& part = encoded.parts[0];
    std::string length = std::to_string(part.tpdu.size());

    EXPECT_EQ(Say(phone, "AT+CMGS=" + length), "\r\n> ");
    phone.Receive(part.hex + "\x1a", 0);
    EXPECT_EQ(phone.TakeOutput(0), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.Sms().Submitted(), std::vector<std::string>{part.hex});
    EXPECT_EQ(phone.Log().back(), "PDU " + part.hex);

    // A PDU that does not match its length, an escape, and a refusal.
    EXPECT_EQ(Say(phone, "AT+CMGS=" + std::to_string(part.tpdu.size() + 1)), "\r\n> ");
    phone.Receive(part.hex + "\x1a", 0);
    EXPECT_EQ(phone.TakeOutput(0), "\r\n+CMS ERROR: 304\r\n");
    Say(phone, "AT+CMGS=" + length);
    phone.Receive("00\x1b", 0);
    EXPECT_EQ(phone.TakeOutput(0), "\r\nOK\r\n");
    phone.Sms().SetSendFailure(38);
    Say(phone, "AT+CMGS=" + length);
    phone.Receive(part.hex + "\x1a", 0);
    EXPECT_EQ(phone.TakeOutput(0), "\r\n+CMS ERROR: 38\r\n");
    EXPECT_EQ(phone.Sms().Submitted().size(), 1u);
    EXPECT_EQ(Say(phone, "AT"), "\r\nOK\r\n") << "commands again after the PDU";
}

TEST(SimPhoneSms, ControlLines) {
    simphone::Phone phone;
    struct Case {
        const char* line;
        const char* answer; // a prefix
    } cases[] = {
        {"sms +393471234567 \"ciao\"", "ok"},
        {"sms-ucs2 +39347 \"ciao\"", "ok"},
        {"sms-from TIM \"Offerta\"", "ok"},
        {"sms-parts +39347 3 \"una frase in tre parti\" reverse missing 2", "ok"},
        {"sms-list", "1 2 3 4 5"},
        {"sms +39347 ciao", "error: usage"},
        {"sms 12;AT \"x\"", "error: usage"},
        {"sms-from Nome_Lungo!! \"x\"", "error: usage"},
        {"sms-parts +39347 1 \"x\"", "error: usage"},
        {"sms-parts +39347 3 \"x\" missing 4", "error: usage"},
        {"sms-fail 500", "ok"},
        {"sms-fail nope", "error: usage"},
        {"sms-fail off", "ok"},
        {"sms-sent", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(simphone::RunControlLine(phone, c.line).rfind(c.answer, 0), 0u) << c.line;
    EXPECT_NE(simphone::RunControlLine(phone, "help").find("sms-parts"), std::string::npos);
}
