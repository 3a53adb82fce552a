#include "MoxA_EventLog.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <platform/controls.h>
#include <platform/irda.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "CNbListView.h"
#include "Mox_Module.h"

namespace {

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT;
// Picture index in the image list -> icon of the library; room for more.
constexpr int kPictureCapacity = 8;
constexpr int kPictureIcons[] = {103, 102, 101, 105, 104, 110, 114};

constexpr CNbListView::Column kColumns[] = {
    {u"Time", 60}, {u"Info", 100}, {u"Name", 60}, {u"Other", 0}};

HINSTANCE g_hLibrary = nullptr;
MoxA_EventLog* g_pEventLog = nullptr;

// The picture of a code; the value codes show "Info: %d" instead of a text.
int PictureOf(unsigned long code, bool& isValue) {
    isValue = false;
    switch (code) {
    case MOX_EVENT_ENGINE_STARTED:
    case MOX_EVENT_TRANSPORT_CREATING:
        return 3;
    case MOX_EVENT_ENGINE_STOPPED:
    case 4:
        return 4;
    case MOX_EVENT_SEARCHING:
    case MOX_EVENT_DISCOVERING:
        return 5;
    case MOX_EVENT_PHONE_IN_RANGE:
    case MOX_EVENT_DIALLED:       // the number of a call placed
    case MOX_EVENT_OUTGOING_CALL: // and each of its states
        return 6;
    case MOX_EVENT_SIGNAL:
    case MOX_EVENT_POWER_SOURCE:
    case MOX_EVENT_BATTERY_LEVEL:
        isValue = true;
        return 0;
    default:
        return 0;
    }
}

} // namespace

MoxA_EventLog::MoxA_EventLog(Mox_Base* parent)
    : Mox_Application(parent), m_hList(nullptr), m_hImageList(nullptr) {
    SetIdentity("EventLog", "4.0.1.4-0", MOX_KIND_APPLICATION);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
}

// Every event becomes a row; none goes on to the toolkit, so a theme change
// is logged and does not re-theme the list.
void MoxA_EventLog::Event(long code, void* data, Mox_Base* sender) {
    bool isValue = false;
    int picture = PictureOf(static_cast<unsigned long>(code), isValue);
    char info[kTextLength] = {};
    if (isValue)
        std::snprintf(info, sizeof info, "Info: %d", int(reinterpret_cast<long>(data)));
    // The theme manager sends itself with a theme change, not a text.
    else if (code != MOX_EVENT_THEME_CHANGED && data)
        std::strncpy(info, static_cast<const char*>(data), sizeof info - 1);
    const char* name = sender ? sender->GetName() : nullptr;
    if (code == MOX_EVENT_SEARCHING)
        AddRow(picture, info, name, SearchReason().c_str());
    else
        ListAddRow(picture, info, name, nullptr, nullptr);
}

// Why the last search reached no phone, as the link says it on standard
// error and the tray shows it: a new search's row gives it.
std::u16string MoxA_EventLog::SearchReason() {
    WCHAR why[kReasonLength] = {};
    if (IrdaGetLinkProblem(why, kReasonLength) <= 0)
        return u"";
    std::u16string reason(why);
    return reason.substr(0, reason.find(u'\n'));
}

void MoxA_EventLog::ListAddRow(int picture, const char* info, const char* name, const char* other,
                               const char* extra) {
    AddRow(picture, info, name, nullptr, other, extra);
}

// `reason`, when given, fills the "Other" column in place of `other`.
void MoxA_EventLog::AddRow(int picture, const char* info, const char* name, const WCHAR* reason,
                           const char* other, const char* extra) {
    if (!m_hList)
        return;
    Row row{};
    row.picture = picture;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char time[kTextLength] = {};
    std::snprintf(time, sizeof time, "%d:%d", now.wHour, now.wMinute);
    Widen(row.time, time);
    const char* texts[] = {info, name, other, extra};
    for (int i = 0; i < 4; ++i)
        Widen(row.texts[i], texts[i]);
    if (reason && *reason)
        lstrcpynW(row.texts[2], reason, kTextLength);
    {
        std::lock_guard guard(m_waitingLock);
        m_waiting.push_back(row);
    }
    if (OnWindowThread())
        InsertWaitingRows();
    else
        PostMessageW(m_hWnd, kRowsWaiting, 0, 0);
}

void MoxA_EventLog::InsertWaitingRows() {
    std::deque<Row> rows;
    {
        std::lock_guard guard(m_waitingLock);
        rows.swap(m_waiting);
    }
    for (Row& row : rows)
        InsertRow(row);
}

void MoxA_EventLog::InsertRow(Row& row) {
    LRESULT count = SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0);
    if (count > kMaxRows - 1)
        SendMessageW(m_hList, LVM_DELETEITEM, WPARAM(count - 1), 0);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    item.pszText = row.time;
    item.cchTextMax = kTextLength;
    item.iImage = row.picture;
    SendMessageW(m_hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (int i = 0; i < 4; ++i) {
        LVITEMW sub{};
        sub.iSubItem = i + 1;
        sub.pszText = row.texts[i];
        SendMessageW(m_hList, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
    }
}

bool MoxA_EventLog::OnWindowThread() const {
    return GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId();
}

// At most 50 characters of the text; null shows as empty.
void MoxA_EventLog::Widen(WCHAR (&field)[kTextLength], const char* text) {
    char cut[kTextLength] = {};
    if (text)
        std::strncpy(cut, text, kTextLength - 1);
    CharToTChar(field, cut, int(sizeof field));
}

void MoxA_EventLog::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (!hwnd)
        return;
    CreateList();
}

LRESULT MoxA_EventLog::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRowsWaiting) {
        InsertWaitingRows();
        return 0;
    }
    return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
}

bool MoxA_EventLog::CreateList() {
    m_hList = CNbListView::Create(m_hWnd, kListId, g_hLibrary, 240, kListStyle);
    if (!m_hList)
        return false;
    m_hImageList = CNbListView::SetIcons(m_hList, g_hLibrary, kPictureIcons, kPictureCapacity);
    CNbListView::AddColumns(m_hList, kColumns);
    return true;
}

MOX_PLUGIN_WITH_HANDLE(MoxA_EventLog, g_pEventLog, g_hLibrary)
