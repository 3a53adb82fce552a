// The bubble of a call placed: "Chiamata in corso", the contact's name and
// the number, the call's state in words as the phone tells it, and
// "Termina", which hangs up. When the call ends the bubble says how, then
// closes by itself a few seconds later (or at "Chiudi").
#pragma once

#include <mutex>
#include <string>

#include <platform/shell.h>
#include <platform/user.h>

class Mox_Base;

class MoxS_OutgoingBubble {
public:
    static constexpr DWORD kBubbleId = 10003;
    // Its buttons, sent to the sink as WM_COMMAND.
    static constexpr WORD kEndCall = 15;
    static constexpr WORD kClose = 16;
    // The timer, on the sink, that closes the bubble of a call that ended.
    static constexpr UINT_PTR kCloseTimer = 0x4F43;
    static constexpr UINT kEndedShown = 5000;

    explicit MoxS_OutgoingBubble(const CLSID& clsid);
    ~MoxS_OutgoingBubble();
    MoxS_OutgoingBubble(const MoxS_OutgoingBubble&) = delete;
    MoxS_OutgoingBubble& operator=(const MoxS_OutgoingBubble&) = delete;

    // The number being dialled (MOX_EVENT_DIALLED) and its contact's name,
    // or null: the bubble comes up.
    void Dialled(const char* number, const WCHAR* name, HICON icon, HWND sink);
    // A state word of the call (MOX_EVENT_OUTGOING_CALL).
    void State(const char* word);
    // A command or the timer of the sink; true when it was this bubble's.
    // "Termina" asks `registry` to hang up.
    bool Command(WORD command, Mox_Base* registry, Mox_Base* sender);
    bool Timer(UINT_PTR id);
    void Remove();

private:
    void Show();
    std::u16string Html() const;

    const CLSID m_clsid;
    std::mutex m_lock;
    std::u16string m_number;
    std::u16string m_name;
    std::string m_word;
    HICON m_hIcon = nullptr;
    HWND m_hSink = nullptr;
    bool m_bUp = false;
    bool m_bEnded = false;
};
