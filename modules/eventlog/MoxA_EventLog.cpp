#include "MoxA_EventLog.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <platform/controls.h>
#include <platform/intl.h>
#include <platform/irda.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "CNbListView.h"
#include "Mox_CallWords.h"
#include "Mox_Module.h"
#include "Mox_SmsStore.h"

namespace {

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT;
// Picture index in the image list -> icon of the library; room for more.
constexpr int kPictureCapacity = 8;
constexpr int kPictureIcons[] = {103, 102, 101, 105, 104, 110, 114, 115};
constexpr int kMessagePicture = 7;
constexpr const char* kContactsName = "POutlookImport";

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
    if (IsMessageEvent(code)) {
        if (data)
            AddMessageRow(code, *static_cast<const Mox_Sms::Record*>(data), name);
        return;
    }
    if (code == MOX_EVENT_DIALLED || code == MOX_EVENT_OUTGOING_CALL) {
        AddCallRow(picture, code, info, name);
        return;
    }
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

bool MoxA_EventLog::IsMessageEvent(long code) {
    return code == MOX_EVENT_SMS_RECEIVED || code == MOX_EVENT_SMS_SENT ||
           code == MOX_EVENT_SMS_DELETED;
}

// A text message's events carry its record: the row says what became of
// whose message in the user's language.
void MoxA_EventLog::AddMessageRow(long code, const Mox_Sms::Record& message, const char* name) {
    const WCHAR* format = TranslateTextW(u"SMS da %s: %s");
    const WCHAR* detail = message.text.c_str();
    if (code == MOX_EVENT_SMS_SENT && message.status == Mox_Sms::Status::Sent) {
        format = TranslateTextW(u"SMS a %s inviato");
    } else if (code == MOX_EVENT_SMS_SENT) {
        format = TranslateTextW(u"SMS a %s non inviato: %s");
        detail = message.failure.c_str();
    } else if (code == MOX_EVENT_SMS_DELETED) {
        format = TranslateTextW(u"SMS di %s eliminato dal telefono");
    }
    WCHAR info[kTextLength] = {};
    swprintf(info, kTextLength, format, message.number.c_str(), detail);
    Row row = MakeRow(kMessagePicture, nullptr, name, nullptr, nullptr);
    lstrcpynW(row.texts[0], info, kTextLength);
    Queue(row);
}

// A call placed reads as its bubble says it: whom it calls, then each state
// in the bubble's words. The event's own word is what other plug-ins
// compare; only the row says it in the user's language, and a word no
// driver raises shows as it came.
void MoxA_EventLog::AddCallRow(int picture, long code, const char* text, const char* name) {
    WCHAR info[kTextLength] = {};
    if (code == MOX_EVENT_DIALLED)
        CallTo(info, text);
    else if (const WCHAR* state = Mox_CallWords::Text(text))
        lstrcpynW(info, state, kTextLength);
    else
        Widen(info, text);
    Row row = MakeRow(picture, nullptr, name, nullptr, nullptr);
    lstrcpynW(row.texts[0], info, kTextLength);
    Queue(row);
}

// "Chiamata a <number> (<name>)", or without the name when no contact has
// the number.
void MoxA_EventLog::CallTo(WCHAR (&info)[kTextLength], const char* number) {
    WCHAR wide[kTextLength] = {};
    Widen(wide, number);
    std::u16string contact = ContactName(wide);
    if (contact.empty())
        swprintf(info, kTextLength, TranslateTextW(u"Chiamata a %s"), wide);
    else
        swprintf(info, kTextLength, TranslateTextW(u"Chiamata a %s (%s)"), wide, contact.c_str());
}

// The contacts service's name for a number, empty when it has none.
std::u16string MoxA_EventLog::ContactName(const WCHAR* number) const {
    auto* contacts = m_pParent ? reinterpret_cast<Mox_Base*>(m_pParent->cmd(
                                     MOX_CMD_FIND_OBJECT, const_cast<char*>(kContactsName)))
                               : nullptr;
    const WCHAR* name = contacts ? reinterpret_cast<const WCHAR*>(contacts->cmd(
                                       MOX_CONTACTS_FIND_NAME, const_cast<WCHAR*>(number)))
                                 : nullptr;
    return name ? std::u16string(name) : std::u16string();
}

// `reason`, when given, fills the "Other" column in place of `other`.
void MoxA_EventLog::AddRow(int picture, const char* info, const char* name, const WCHAR* reason,
                           const char* other, const char* extra) {
    Row row = MakeRow(picture, info, name, other, extra);
    if (reason && *reason)
        lstrcpynW(row.texts[2], reason, kTextLength);
    Queue(row);
}

MoxA_EventLog::Row MoxA_EventLog::MakeRow(int picture, const char* info, const char* name,
                                          const char* other, const char* extra) {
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
    return row;
}

void MoxA_EventLog::Queue(const Row& row) {
    if (!m_hList)
        return;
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
