// The call notification: on a caller's number it shows a shell bubble with
// the number, the contact's name when the contacts service knows it, and
// buttons to hide the bubble, answer or reject the call.
#pragma once

#include <atomic>
#include <mutex>

#include <platform/shell.h>

#include "MoxS_OutgoingBubble.h"
#include "Mox_Application.h"

class MoxS_Notify : public Mox_Application {
public:
    static constexpr int kHtmlLength = 1025;
    static constexpr int kCaptionLength = 51;
    static constexpr DWORD kBubbleId = 10001;
    // The bubble's buttons: the shell sends their number as WM_COMMAND.
    static constexpr WORD kHide = 10;
    static constexpr WORD kAnswer = 11;
    static constexpr WORD kReject = 12;
    // The missed call's bubble: its buttons, and the desktop's click on it.
    static constexpr DWORD kMissedId = 10002;
    static constexpr WORD kShowLog = 13;
    static constexpr WORD kHideMissed = 14;
    // The contacts service's lookup: wide number in, wide name or null out.
    static const CLSID kClsid;

    explicit MoxS_Notify(Mox_Base* parent);
    ~MoxS_Notify() override;

    void Event(long code, void* data, Mox_Base* sender) override;
    long cmd(long code, void* data) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void WndCreate(HWND hwnd) override;

    void TrayUpdate(HICON icon, const WCHAR* html, const WCHAR* title, long keep);

protected:
    HICON m_hIcon;
    WCHAR m_szHtml[kHtmlLength];
    WCHAR m_szCaption[kCaptionLength];
    SHNOTIFICATIONDATA m_notification;
    DWORD m_dwNextId;
    // The bubble that is up (0: none). The caller's thread shows bubbles and
    // the window's thread removes them on a button, so the identifier is
    // handed over atomically; m_notification.dwID is only the copy the
    // caller's thread passes to the shell.
    std::atomic<DWORD> m_bubbleId;
    // The call that rings: who calls (the name, else the number), and
    // whether the user answered or rejected it. A call that stops ringing
    // while nobody did is a missed call.
    WCHAR m_szCaller[kCaptionLength];
    std::mutex m_callerLock; // the caller's thread writes it, the ring watch's reads it
    std::atomic<bool> m_bRinging;
    std::atomic<bool> m_bHandled;
    std::atomic<bool> m_bMissedUp;
    // The call placed from here, in a bubble of its own.
    MoxS_OutgoingBubble m_outgoing;

private:
    void ShowCall(const char* number);
    void ShowDialled(const char* number);
    void CallEnded();
    void CallAnswered();
    void ShowMissed();
    void RemoveMissed();
    void ShowEventLog();
    const WCHAR* LookUpName(const WCHAR* number);
    void RemoveBubble();
};
