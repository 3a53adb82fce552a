// Every control in one screen, as a person would see it on the handheld:
// the screenshots land next to the test's output.
#include "controls_fixture.h"

using namespace controlstest;
using namespace usertest;

namespace {

class Scene : public Controls {};

HIMAGELIST ScenePictures() {
    HIMAGELIST pictures = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 8, 0);
    for (COLORREF colour : {RGB(40, 150, 60), RGB(210, 60, 50), RGB(40, 100, 200)}) {
        HICON icon = SolidIcon(16, 16, colour);
        ImageList_AddIcon(pictures, icon);
        DestroyIcon(icon);
    }
    return pictures;
}

void AddColumns(HWND list) {
    struct {
        LPCWSTR text;
        int width;
    } columns[] = {{u"Time", 60}, {u"Info", 100}, {u"Name", 60}, {u"Other", 0}};
    for (int i = 0; i < 4; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<LPWSTR>(columns[i].text);
        column.cx = columns[i].width;
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

void AddRow(HWND list, LPCWSTR time, int picture, LPCWSTR info, LPCWSTR name) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.pszText = const_cast<LPWSTR>(time);
    item.iImage = picture;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    LPCWSTR texts[] = {info, name};
    for (int column = 1; column <= 2; ++column) {
        item.iSubItem = column;
        item.pszText = const_cast<LPWSTR>(texts[column - 1]);
        SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

TEST_F(Scene, EveryControlOnOneScreen) {
    HWND name = Make(u"EDIT", u"Nome", WS_BORDER | WS_TABSTOP, 8, 34, 140, 22, 1);
    HWND refresh = Make(u"BUTTON", u"Refresh", WS_TABSTOP, 156, 34, 76, 22, 2);
    HWND theme = Make(u"COMBOBOX", nullptr, WS_TABSTOP | CBS_DROPDOWNLIST, 8, 64, 140, 80, 3);
    HWND type = Make(u"COMBOBOX", u"Tipo", WS_TABSTOP, 156, 64, 76, 20, 4);
    for (LPCWSTR entry : {u"default", u"blu", u"notte", u"estate"})
        SendMessageW(theme, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendMessageW(theme, CB_SETCURSEL, 1, 0);
    HWND list = Make(WC_LISTVIEWW, u"", WS_TABSTOP | LVS_REPORT, 0, 94, 240, 226, 5,
                     WS_EX_CLIENTEDGE);
    HIMAGELIST pictures = ScenePictures();
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(pictures));
    AddColumns(list);
    AddRow(list, u"9:5", 0, u"Connesso", u"eEngine");
    AddRow(list, u"9:6", 1, u"Info: 75", u"eEngine");
    AddRow(list, u"9:6", 2, u"VOICE", u"Nokia");
    AddRow(list, u"14:7", 0, u"Info: -3", u"eEngine");
    AddRow(list, u"14:7", 1, u"Una riga molto lunga da tagliare", u"Nokia 6310i");
    Tap(120, 94 + 2 + 20 + 18 + 9); // selects the second row
    Tap(60, 45);                    // the caret into the field
    platform::test::Char(u'è');
    Pump();
    ASSERT_TRUE(platform::test::SaveScreenshot("controls_scene.png"));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);

    Tap(80, 74);
    EXPECT_TRUE(SendMessageW(theme, CB_GETDROPPEDSTATE, 0, 0));
    ASSERT_TRUE(platform::test::SaveScreenshot("controls_scene_open.png"));
    Tap(194, 45); // outside the list: closes it, and the button does not get it
    EXPECT_FALSE(SendMessageW(theme, CB_GETDROPPEDSTATE, 0, 0));
    for (const Command& command : Commands())
        EXPECT_NE(command.control, refresh);
    (void)refresh;
    (void)type;
    (void)name;
    DestroyAll();
    ImageList_Destroy(pictures);
}

} // namespace
