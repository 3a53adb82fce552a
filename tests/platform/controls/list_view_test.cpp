#include <atomic>
#include <set>
#include <thread>

#include "controls_fixture.h"
#include "platform/kernel.h"

using namespace controlstest;
using namespace usertest;

namespace {

constexpr int kHeaderHeight = 20;
constexpr int kRow = 18;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

class ListView : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        pictures = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 8, 0);
        for (COLORREF colour : {kRed, kGreen}) {
            HICON icon = SolidIcon(16, 16, colour);
            ImageList_AddIcon(pictures, icon);
            DestroyIcon(icon); // the list keeps its own copy
        }
    }
    void TearDown() override {
        Controls::TearDown();
        ImageList_Destroy(pictures);
    }
    // The event log's list: x 0, y `top`, 240 x `height` inside the frame of WS_EX_CLIENTEDGE.
    HWND MakeList(int top, int height, DWORD style = 0) {
        HWND list = Make(WC_LISTVIEWW, u"", WS_TABSTOP | LVS_REPORT | style, 0, top, 240, height,
                         0x5020, WS_EX_CLIENTEDGE);
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(pictures));
        struct {
            LPCWSTR text;
            int width;
        } columns[] = {{u"Time", 60}, {u"Info", 100}, {u"Name", 60}, {u"Other", 0}};
        for (int i = 0; i < 4; ++i) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.pszText = const_cast<LPWSTR>(columns[i].text);
            column.cx = columns[i].width;
            EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column)),
                      i);
        }
        return list;
    }
    static LRESULT Insert(HWND list, int at, LPCWSTR text, int image) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = at;
        item.pszText = const_cast<LPWSTR>(text);
        item.cchTextMax = 51;
        item.iImage = image;
        return SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    static void SetText(HWND list, int row, int column, LPCWSTR text) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = const_cast<LPWSTR>(text);
        SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    }
    static std::u16string GetText(HWND list, int row, int column) {
        WCHAR buffer[64] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    static LRESULT Selected(HWND list) {
        return SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    }
    // Screen row of item `index` at the top of a list placed at `top` (the
    // 2-pixel frame of WS_EX_CLIENTEDGE).
    static int RowY(int top, int index) { return top + 2 + kHeaderHeight + index * kRow; }

    HIMAGELIST pictures = nullptr;
};

TEST(InitCommonControls, AcceptsOnlyAWellSizedRecord) {
    INITCOMMONCONTROLSEX wrong{4, ICC_LISTVIEW_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&wrong));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    INITCOMMONCONTROLSEX right{8, ICC_LISTVIEW_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&right));
}

TEST(ImageLists, KeepCopiesOfTheirIcons) {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 3, 0);
    ASSERT_TRUE(list);
    HICON red = SolidIcon(32, 32, kRed), green = SolidIcon(16, 16, kGreen);
    EXPECT_EQ(ImageList_AddIcon(list, red), 0);
    EXPECT_EQ(ImageList_AddIcon(list, green), 1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, green), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 5, green), -1);
    EXPECT_EQ(ImageList_AddIcon(list, nullptr), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    DestroyIcon(red);
    DestroyIcon(green);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(40, 20, 1, 32, nullptr);
    SelectObject(dc, bitmap);
    EXPECT_TRUE(ImageList_Draw(list, 1, dc, 2, 2, ILD_TRANSPARENT));
    EXPECT_EQ(GetPixel(dc, 10, 10), kGreen);
    EXPECT_EQ(GetPixel(dc, 19, 10), RGB(0, 0, 0)) << "drawn at the list's size";
    EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_AddIcon(list, nullptr), -1);
}

TEST_F(ListView, RowsKeepTheirTextsAndPictures) {
    HWND list = MakeList(40, 240);
    EXPECT_EQ(Insert(list, 0, u"9:5", 1), 0);
    EXPECT_EQ(Insert(list, 0, u"14:7", 0), 0); // the newest on top
    EXPECT_EQ(Insert(list, 9, u"last", 0), 2); // past the end: appended
    EXPECT_EQ(Insert(list, -1, u"bad", 0), -1);
    SetText(list, 0, 1, u"Info: 75");
    SetText(list, 0, 2, u"eEngine");
    SetText(list, 0, 4, u"fifth");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(GetText(list, 0, 0), u"14:7");
    EXPECT_EQ(GetText(list, 0, 1), u"Info: 75");
    EXPECT_EQ(GetText(list, 0, 4), u"fifth");
    EXPECT_EQ(GetText(list, 1, 0), u"9:5");
    EXPECT_EQ(GetText(list, 1, 1), u"");

    EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 2, 0));
    EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 2, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    Pump();
    platform::test::SaveScreenshot("controls_list_rows.png");

    // Header across the top with the three visible column titles.
    EXPECT_TRUE(Near(At(120, 45), kHeader));
    EXPECT_GT(DarkPixels(RECT{3, 44, 60, 62}), 15);    // "Time"
    EXPECT_GT(DarkPixels(RECT{63, 44, 160, 62}), 15);  // "Info"
    EXPECT_GT(DarkPixels(RECT{163, 44, 220, 62}), 15); // "Name"
    // Row 0: the red picture, then its texts; row 1: the green picture.
    EXPECT_TRUE(Near(At(2 + 2 + 8, RowY(40, 0) + 9), kRed));
    EXPECT_TRUE(Near(At(2 + 2 + 8, RowY(40, 1) + 9), kGreen));
    EXPECT_GT(DarkPixels(RECT{66, RowY(40, 0), 160, RowY(40, 1)}), 15);
    EXPECT_EQ(DarkPixels(RECT{66, RowY(40, 1), 160, RowY(40, 2)}), 0);
    EXPECT_TRUE(Near(At(120, RowY(40, 3) + 5), kWhite)) << "no third row";

    EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, AColumnOfWidthZeroIsHiddenAndAlignmentIsKept) {
    HWND list = Make(WC_LISTVIEWW, u"", LVS_REPORT, 0, 40, 240, 100, 1);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_CENTER;
    column.pszText = const_cast<LPWSTR>(u"Prova");
    column.cx = 100;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = 0;
    column.pszText = const_cast<LPWSTR>(u"Hidden");
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    Insert(list, 0, u"x", -1);
    SetText(list, 0, 1, u"WWWWWWWWWWW");
    Pump();
    EXPECT_EQ(DarkPixels(RECT{0, 40, 25, 60}), 0) << "centred, not at the left";
    EXPECT_GT(DarkPixels(RECT{25, 40, 75, 60}), 15);
    EXPECT_EQ(DarkPixels(RECT{101, 40, 240, 140}), 0) << "nothing of the hidden column";
}

TEST_F(ListView, ATapSelectsTheRowUnderIt) {
    HWND list = MakeList(40, 240);
    for (LPCWSTR text : {u"c", u"b", u"a"})
        Insert(list, 0, text, 0);
    EXPECT_EQ(Selected(list), -1);
    Tap(120, RowY(40, 1) + 9);
    EXPECT_EQ(Selected(list), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_TRUE(Near(At(120, RowY(40, 1) + 2), kPressed));
    EXPECT_TRUE(Near(At(120, RowY(40, 0) + 2), kWhite));
    EXPECT_EQ(GetFocus(), list);
    Insert(list, 0, u"new", 0);
    EXPECT_EQ(Selected(list), 2) << "the selection stays with its row";
    Tap(120, RowY(40, 8)); // below the rows
    EXPECT_EQ(Selected(list), -1);
}

TEST_F(ListView, RowsThatDoNotFitScrollByDragging) {
    HWND list = MakeList(40, 120); // room for five rows and a bit
    for (int i = 19; i >= 0; --i)
        Insert(list, 0, (u"r" + std::u16string(1, char16_t(u'a' + i))).c_str(), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    platform::test::StylusDown(120, 140);
    for (int y = 134; y >= 68; y -= 6)
        platform::test::StylusMove(120, y);
    platform::test::StylusUp(120, 68);
    Pump();
    EXPECT_EQ(Selected(list), -1) << "a drag selects nothing";
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 4); // 72 pixels: four rows
    Tap(120, RowY(40, 0) + 9);
    EXPECT_EQ(Selected(list), 4);

    // Far past the end it stops at the last row.
    platform::test::StylusDown(120, 150);
    platform::test::StylusMove(120, 100);
    platform::test::StylusMove(120, -200);
    platform::test::StylusUp(120, -200);
    Pump();
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0),
              (20 * kRow - (116 - kHeaderHeight)) / kRow);
    EXPECT_GT(DarkPixels(RECT{20, 150, 60, 157}), 0) << "the last row shows at the bottom";
}

TEST_F(ListView, AnOwnerDataListHasRowsOnlyWhenACountIsSet) {
    HWND list = MakeList(40, 220, LVS_OWNERDATA | LVS_AUTOARRANGE);
    EXPECT_EQ(Insert(list, 0, u"no", 0), -1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    Tap(120, RowY(40, 1) + 9);
    EXPECT_EQ(Selected(list), -1);
    SendMessageW(list, LVM_SETITEMCOUNT, 5, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
    Tap(120, RowY(40, 2) + 9);
    EXPECT_EQ(Selected(list), 2);
    EXPECT_TRUE(Near(At(120, RowY(40, 2) + 2), kPressed));
    Tap(120, RowY(40, 6) + 9);
    EXPECT_EQ(Selected(list), -1);
}

// The parent of an owner-data list gives each cell as it is asked: "r<row>c<column>",
// the odd rows' first cell from a text of its own, the even rows' copied in.
struct OwnerParent {
    static inline WNDPROC previous = nullptr;
    static inline std::set<int> rowsAsked;
    static inline std::u16string own;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        if (message != WM_NOTIFY || info->hdr.code != LVN_GETDISPINFOW)
            return CallWindowProcW(previous, hwnd, message, wParam, lParam);
        EXPECT_EQ(info->hdr.idFrom, 0x5020u);
        EXPECT_EQ(wParam, 0x5020u);
        LVITEMW& item = info->item;
        rowsAsked.insert(item.iItem);
        std::u16string text = u"r" + Digits(item.iItem) + u"c" + Digits(item.iSubItem);
        if (item.iSubItem == 0 && (item.mask & LVIF_IMAGE))
            item.iImage = item.iItem % 2;
        if (item.iItem % 2) {
            own = text;
            item.pszText = own.data();
        } else {
            std::copy_n(text.c_str(), text.size() + 1, item.pszText);
        }
        return 0;
    }
    static std::u16string Digits(int n) {
        std::u16string digits;
        do
            digits.insert(digits.begin(), char16_t(u'0' + n % 10));
        while (n /= 10);
        return digits;
    }
};

TEST_F(ListView, AnOwnerDataListAsksItsParentForTheRowsItShowsOnly) {
    OwnerParent::previous = reinterpret_cast<WNDPROC>(GetWindowLongW(parent, GWL_WNDPROC));
    SetWindowLongW(parent, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnerParent::Proc));
    OwnerParent::rowsAsked.clear();
    HWND list = MakeList(40, 220, LVS_OWNERDATA);
    SendMessageW(list, LVM_SETITEMCOUNT, 1000000, 0);
    UpdateWindow(list);
    EXPECT_EQ(*OwnerParent::rowsAsked.begin(), 0);
    EXPECT_LE(*OwnerParent::rowsAsked.rbegin(), 12) << "a screenful of 220 pixels";
    EXPECT_TRUE(Near(At(2 + 2 + 8, RowY(40, 0) + 9), kRed));
    EXPECT_TRUE(Near(At(2 + 2 + 8, RowY(40, 1) + 9), kGreen));
    EXPECT_GT(DarkPixels(RECT{22, RowY(40, 1), 60, RowY(40, 1) + kRow}), 10);
    EXPECT_GT(DarkPixels(RECT{62, RowY(40, 2), 160, RowY(40, 2) + kRow}), 10);
    WCHAR buffer[32] = {};
    LVITEMW item{};
    item.iSubItem = 2;
    item.pszText = buffer;
    item.cchTextMax = 32;
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 654321, reinterpret_cast<LPARAM>(&item)), 9);
    EXPECT_EQ(std::u16string(buffer), u"r654321c2");
    item.cchTextMax = 4;
    SendMessageW(list, LVM_GETITEMTEXTW, 654320, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(buffer), u"r65");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 1000000, reinterpret_cast<LPARAM>(&item)), 0);

    OwnerParent::rowsAsked.clear();
    SendMessageW(list, LVM_ENSUREVISIBLE, 999999, 0);
    UpdateWindow(list);
    EXPECT_GE(*OwnerParent::rowsAsked.begin(), 999999 - 12);
    EXPECT_EQ(*OwnerParent::rowsAsked.rbegin(), 999999);
    SetWindowLongW(parent, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerParent::previous));
}

// The event log adds rows from the link's threads while its window thread
// runs its loop: every message waits for the window thread.
TEST_F(ListView, RowsSentFromOtherThreadsAllArriveWhole) {
    HWND list = MakeList(40, 240);
    constexpr int kThreads = 4, kRows = 40;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                std::u16string text = u"t" + std::u16string(1, char16_t(u'0' + t)) + u"-" +
                                      std::u16string(1, char16_t(u'A' + i));
                LVITEMW item{};
                item.mask = LVIF_TEXT | LVIF_IMAGE;
                item.pszText = text.data();
                item.iImage = t % 2;
                SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
                if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 500)
                    SendMessageW(list, LVM_DELETEITEM, 0, 0);
            }
            ++done;
        });
    EXPECT_TRUE(PumpUntil([&] { return done == kThreads; }, 20000));
    for (auto& thread : threads)
        thread.join();
    Pump();
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), kThreads * kRows);
    std::set<std::u16string> texts;
    for (int i = 0; i < kThreads * kRows; ++i)
        texts.insert(GetText(list, i, 0));
    EXPECT_EQ(texts.size(), size_t(kThreads * kRows));
    EXPECT_GT(DarkPixels(RECT{30, RowY(40, 0), 60, RowY(40, 1)}), 10);
}

} // namespace
