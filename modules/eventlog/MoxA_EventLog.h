// The event log viewer: every event the registry passes on becomes a row
// of a report list, the ten newest first.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "Mox_Application.h"

namespace Mox_Sms {
struct Record;
}

class MoxA_EventLog : public Mox_Application {
public:
    static constexpr int kListId = 0x5020;
    static constexpr int kMaxRows = 10;
    static constexpr int kTextLength = 51; // 50 characters and the terminator
    // Posted to the window when rows wait to be inserted.
    static constexpr UINT kRowsWaiting = WM_USER + 0x20;

    explicit MoxA_EventLog(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;
    void WndCreate(HWND hwnd) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Inserts the rows that wait; runs on the window's thread.
    void InsertWaitingRows();

protected:
    void ListAddRow(int picture, const char* info, const char* name, const char* other,
                    const char* extra);

    HWND m_hList;
    HIMAGELIST m_hImageList;

private:
    struct Row {
        int picture;
        WCHAR time[kTextLength];
        WCHAR texts[4][kTextLength]; // info, name, other, extra
    };

    static constexpr int kReasonLength = 512;
    bool CreateList();
    void InsertRow(Row& row);
    static bool IsMessageEvent(long code);
    void AddMessageRow(long code, const Mox_Sms::Record& message, const char* name);
    void AddCallRow(int picture, long code, const char* text, const char* name);
    void CallTo(WCHAR (&info)[kTextLength], const char* number);
    std::u16string ContactName(const WCHAR* number) const;
    static Row MakeRow(int picture, const char* info, const char* name, const char* other,
                       const char* extra);
    void Queue(const Row& row);
    void AddRow(int picture, const char* info, const char* name, const WCHAR* reason,
                const char* other = nullptr, const char* extra = nullptr);
    static std::u16string SearchReason();
    bool OnWindowThread() const;
    static void Widen(WCHAR (&field)[kTextLength], const char* text);

    // Rows are formatted on the thread that raised the event and inserted
    // by the window's thread, so that each row goes in whole and the list
    // is never changed while it paints.
    std::mutex m_waitingLock;
    std::deque<Row> m_waiting;
};
