// "Messaggi": the text messages kept on this computer. A list of
// conversations, one per number under the contact's name, the newest
// first; a conversation's messages with their times and what became of
// them; a form to write a new message or an answer, counting characters and
// parts as the user types. Messages go out and are deleted from the phone
// through the registry; what the phone says of them comes back as events.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "MessageBook.h"
#include "MessageIndex.h"
#include "Mox_Application.h"

class MoxA_Messages : public Mox_Application {
public:
    // The screen's controls.
    static constexpr int kNewId = 0x5101;
    static constexpr int kBackId = 0x5102;
    static constexpr int kReplyId = 0x5103;
    static constexpr int kDeleteId = 0x5104;
    static constexpr int kNumberId = 0x5105;
    static constexpr int kTextId = 0x5106;
    static constexpr int kSendId = 0x5107;
    static constexpr int kCountId = 0x5108;  // characters and parts while typing
    static constexpr int kStatusId = 0x5109; // what became of the last send or delete
    // Posted to the window when records from the link's threads wait.
    static constexpr UINT kRecordsWaiting = WM_USER + 0x31;
    // Layout of the 240 x 240 window.
    static constexpr int kBand = 30;      // the band of buttons at the top
    static constexpr int kRowHeight = 42; // a conversation in the list
    static constexpr int kChatBottom = 194;

    enum class View { List, Conversation, Compose };

    explicit MoxA_Messages(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;
    long cmd(long code, void* data) override;
    void TapButton(long id, long notify) override;
    void WndCreate(HWND hwnd) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void WndPaint(HDC& dc, RECT& rect) override;

private:
    struct Placed {
        size_t message; // index of the record in the book
        int top, bottom;
    };

    // Data.
    void Load();
    void StartRefresh();
    void TakeWaitingRecords();
    void Apply(long code, const Mox_Sms::Record& record);
    const std::u16string& NameOf(const std::u16string& number);

    // Views.
    void SetView(View view);
    void OpenList();
    void OpenConversation(const std::u16string& number);
    void OpenCompose(const std::u16string& number);
    void BringForward();
    void UpdateButtons();
    void UpdateCount();
    void SetStatus(const std::u16string& status);
    void Enable(int id, bool enable);

    // Actions.
    void Send();
    void DeleteSelected();
    void Say(long result, const WCHAR* refused);

    // Painting.
    void PaintList(HDC dc);
    void PaintRow(HDC dc, const MessageBook::Conversation& conversation, int top);
    void PaintConversation(HDC dc);
    void PaintMessage(HDC dc, const Mox_Sms::Record& message, const Placed& place);
    void PaintCompose(HDC dc);
    int HeightOf(HDC dc, size_t message);
    // The messages of the open conversation that show, walking up from the newest.
    std::vector<Placed> Layout(HDC dc, bool clamp);

    // The stylus.
    void Press(int y);
    void Drag(int y);
    void Release(int y);
    void TapList(int y);
    void TapConversation(int y);

    const MessageBook::Conversation* OpenedConversation() const;
    HWND Control(int id) const { return GetDlgItem(m_hWnd, id); }
    std::u16string TextOf(int id) const;

    // Made at the first opening, so that a run that never shows the
    // messages never touches the user's data folder.
    std::optional<Mox_Sms::Store> m_store;
    std::optional<MessageIndex> m_index;
    MessageBook m_book;
    bool m_loaded = false;
    bool m_refreshing = false;                  // the folder is being gone through
    std::vector<Mox_Sms::Record> m_sinceLoaded; // records applied meanwhile
    View m_view = View::List;
    View m_composeFrom = View::List;

    std::u16string m_openNumber;  // the open conversation's, as the user knows it
    std::u16string m_draftNumber; // whom the text in the form is for
    size_t m_selected = size_t(-1);
    std::u16string m_pending; // the key of a message on its way, else empty
    std::unordered_map<std::u16string, std::u16string> m_names;
    std::unordered_map<size_t, int> m_heights;

    int m_listScroll = 0; // pixels of the list above the window
    int m_chatScroll = 0; // pixels of the conversation below the window
    bool m_down = false;
    bool m_dragged = false;
    int m_downY = 0;
    int m_downScroll = 0;

    HFONT m_hFont = nullptr;
    HFONT m_hBold = nullptr;
    HFONT m_hSmall = nullptr;

    // Records from the threads that raise the events, for the window's thread.
    std::mutex m_waitingLock;
    std::deque<std::pair<long, Mox_Sms::Record>> m_waiting;
    bool m_refreshed = false; // the folder's records wait in m_folderRecords
    std::vector<Mox_Sms::Record> m_folderRecords;
};
