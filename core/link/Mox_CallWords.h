// The words a phone driver raises with MOX_EVENT_OUTGOING_CALL for the call
// it placed, and what each means to the user. The words travel between
// plug-ins and are compared; the texts are only ever shown, so every view
// of a call placed (its bubble, the event log) says a state the same way.
#pragma once

#include <platform/types.h>

class Mox_CallWords {
public:
    // The call goes on, in this order.
    static constexpr const char* Dialling = "DIALLING";
    static constexpr const char* Alerting = "ALERTING";
    static constexpr const char* Active = "ACTIVE";
    // How it ended: hung up here, gone from the phone's list or the link
    // lost; the phone's own final results; the dial refused or not sent.
    static constexpr const char* Ended = "ENDED";
    static constexpr const char* Busy = "BUSY";
    static constexpr const char* NoAnswer = "NO ANSWER";
    static constexpr const char* NoCarrier = "NO CARRIER";
    static constexpr const char* NoDialtone = "NO DIALTONE";
    static constexpr const char* Error = "ERROR";

    // What a word says in the user's language; null for a word that is none
    // of the above (and for null).
    static const WCHAR* Text(const char* word);
    // Whether the word is one that ends the call.
    static bool Ends(const char* word);
};
