// Arbitrary bytes into the text message decoder, read as a PDU with the
// service centre in front, as a bare TPDU and as the hex line of an answer.
// It must never crash or hang; a whole message's text must be well-formed
// UTF-16; and whatever text it reads must survive being sent: encoded,
// decoded part by part and joined again by the assembler. Run it with its
// seed PDUs:
//   sms_decoder_fuzzer <work folder> fuzz/sms/corpus
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Mox_SmsAlphabet.h"
#include "Mox_SmsAssembler.h"
#include "Mox_SmsDecoder.h"
#include "Mox_SmsEncoder.h"

using namespace Mox_Sms;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void CheckSent(const std::u16string& text) {
    SubmitRequest request;
    request.destination = u"+393471234567";
    request.text = text;
    request.reference = 1;
    const Encoded encoded = EncodeSubmit(request);
    if (encoded.error != Error::None)
        Fail("a received text could not be encoded");
    Mox_SmsAssembler assembler;
    std::vector<Assembled> done;
    for (const SubmitPart& part : encoded.parts) {
        const Decoded d = DecodeHex(part.hex);
        if (d.error != Error::None)
            Fail("an encoded part does not decode");
        done = assembler.Add(d.message, {});
    }
    if (done.size() != 1 || !done[0].complete || done[0].text != text)
        Fail("the parts of an encoded text do not give it back");
}

void Check(const Decoded& d) {
    if (d.error != Error::None)
        return;
    if (!d.message.part && WellFormed(d.message.text) != d.message.text)
        Fail("a whole message's text is not well-formed UTF-16");
    Mox_SmsAssembler assembler;
    std::vector<Assembled> done = assembler.Add(d.message, {});
    if (done.empty())
        done = assembler.Expire(Mox_SmsAssembler::Clock::time_point{} + std::chrono::minutes(1));
    if (done.size() != 1 || WellFormed(done[0].text) != done[0].text)
        Fail("the assembler gave no text, or text that is not well-formed");
    CheckSent(done[0].text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Check(DecodeWithServiceCentre(bytes));
    Check(DecodeTpdu(bytes));
    // The same as the hex line of an AT+CMGR answer, with the length it gives.
    if (size > 0)
        Check(DecodeHex(ToHex(Bytes(bytes.begin(), bytes.end())),
                        size - std::min<std::size_t>(size, data[0] + 1u)));
    return 0;
}
