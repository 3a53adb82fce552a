// The text message notification: a message that arrived shows as a bubble
// "SMS da <name or number>" with its text and the buttons "Rispondi",
// "Apri" and "Nascondi", mirrored on the desktop as an im.received
// notification whose "Rispondi" takes the answer in the notification itself
// where the server can. "Apri" and "Rispondi" bring "Messaggi" forward on
// the sender's conversation.
#pragma once

#include <mutex>
#include <string>

#include <platform/shell.h>
#include <platform/user.h>

#include "Mox_Base.h"
#include "Mox_SmsStore.h"

class NotifyMessages {
public:
    static constexpr DWORD kBubbleId = 10010;
    // The bubble's buttons, as WM_COMMAND to the sink.
    static constexpr WORD kReply = 40;
    static constexpr WORD kOpen = 41;
    static constexpr WORD kHide = 42;

    NotifyMessages(const CLSID& clsid, HINSTANCE library);

    // On the thread of the event: shows the message, or the newest of several.
    void Received(Mox_Base* registry, HWND sink, const Mox_Sms::Record& message);
    // On the sink's thread: a button of the bubble; false for another command.
    bool Command(Mox_Base* registry, WORD command);
    // On the sink's thread: the answer typed in the desktop notification.
    bool Replied(Mox_Base* registry, const COPYDATASTRUCT& reply);
    void Remove();

private:
    std::u16string Sender() const;
    void OpenMessages(Mox_Base* registry, long how);

    CLSID m_clsid;
    HINSTANCE m_hLibrary;
    mutable std::mutex m_lock; // the event's thread writes the sender, the sink's reads it
    std::u16string m_sender;   // the number of the message shown
    bool m_up = false;
};
