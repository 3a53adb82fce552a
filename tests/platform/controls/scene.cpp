/*
 * Fills a 240x320 parent window with a text field, a button, two drop-down lists and a list view
 * with sample rows. Build() creates the controls, then the pictures, columns and rows the list
 * shows, and returns the handles in a Scene. The caller keeps that Scene and passes it to
 * Release() when the list no longer needs its pictures.
 */
#include "scene.h"

#include <cstdint>
#include <initializer_list>

namespace controlsscene {
namespace {

// The list reaches from here to the bottom of the parent: 320 - 94 = 226 pixels high.
constexpr int kListTop = 94;

// The id is passed as the menu argument. The parent's procedure relies on these numbers: 2 is the
// button it reacts to and 5 the list it adds to.
HWND Child(HWND parent, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width,
           int height, int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x,
                           y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

HICON SolidIcon(COLORREF colour) {
    uint32_t argb =
        0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    uint32_t pixels[16 * 16];
    for (uint32_t& pixel : pixels)
        pixel = argb;
    // One index walks all four edges: i is the top row, 240 + i the bottom, i * 16 the left side
    // and i * 16 + 15 the right. The mask keeps the colour and lowers alpha from 0xFF to 0x60.
    for (int i = 0; i < 16; ++i) // a lighter rim, so the pictures read as pictures
        pixels[i] = pixels[15 * 16 + i] = pixels[i * 16] = pixels[i * 16 + 15] = 0x60FFFFFFu & argb;
    HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, pixels);
    ICONINFO info{TRUE, 0, 0, nullptr, bitmap};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(bitmap);
    return icon;
}

// The order gives the picture numbers used by AddRow(): 0 green, 1 red, 2 blue. The caller owns
// the image list.
HIMAGELIST Pictures() {
    HIMAGELIST pictures = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 8, 0);
    for (COLORREF colour : {RGB(40, 150, 60), RGB(210, 60, 50), RGB(40, 100, 200)}) {
        HICON icon = SolidIcon(colour);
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

// Inserts at the top, so later calls end up above earlier ones. The texts that follow go to row 0,
// which is right as long as nothing else is inserted in between.
void AddRow(HWND list, LPCWSTR time, int picture, LPCWSTR info, LPCWSTR name) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.pszText = const_cast<LPWSTR>(time);
    item.iImage = picture;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    LPCWSTR texts[] = {info, name};
    // Column 0 got its text with the insert; `item` is reused for columns 1 and 2.
    for (int column = 1; column <= 2; ++column) {
        item.iSubItem = column;
        item.pszText = const_cast<LPWSTR>(texts[column - 1]);
        SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

} // namespace

Scene Build(HWND parent) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    // Comes before the list view is created, since it makes that window class available.
    InitCommonControlsEx(&init);
    Scene scene;
    scene.name = Child(parent, u"EDIT", u"Nome", WS_BORDER, 8, 34, 140, 22, 1);
    scene.refresh = Child(parent, u"BUTTON", u"Refresh", 0, 156, 34, 76, 22, 2);
    scene.theme = Child(parent, u"COMBOBOX", nullptr, CBS_DROPDOWNLIST, 8, 64, 140, 80, 3);
    scene.type = Child(parent, u"COMBOBOX", u"Tipo", 0, 156, 64, 76, 20, 4);
    for (LPCWSTR entry : {u"default", u"blu", u"notte", u"estate"})
        SendMessageW(scene.theme, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    // Selects "blu". The entries must be there first, as an index without an entry cannot be
    // selected.
    SendMessageW(scene.theme, CB_SETCURSEL, 1, 0);
    scene.list = Child(parent, WC_LISTVIEWW, u"", LVS_REPORT, 0, kListTop, 240, 320 - kListTop, 5,
                       WS_EX_CLIENTEDGE);
    scene.pictures = Pictures();
    // The Scene keeps the handle as well, and Release() destroys the image list through it.
    SendMessageW(scene.list, LVM_SETIMAGELIST, LVSIL_SMALL,
                 reinterpret_cast<LPARAM>(scene.pictures));
    AddColumns(scene.list);
    AddRow(scene.list, u"9:5", 0, u"Connesso", u"eEngine");
    AddRow(scene.list, u"9:6", 1, u"Info: 75", u"eEngine");
    AddRow(scene.list, u"9:6", 2, u"VOICE", u"Nokia");
    AddRow(scene.list, u"14:7", 0, u"Info: -3", u"eEngine");
    // Added last, so it is the top row. Its text is too long for the 100-pixel Info column.
    AddRow(scene.list, u"14:7", 1, u"Una riga molto lunga da tagliare", u"Nokia 6310i");
    return scene;
}

// Frees the pictures alone; the controls are children and go with their parent window.
void Release(Scene& scene) {
    ImageList_Destroy(scene.pictures);
    scene.pictures = nullptr;
}

// Middle of a row in an unscrolled list: frame 2, header 20, rows of 18. Row 1 gives 94 + 2 + 20 +
// 18 + 9 = 143.
int ListRowY(int row) {
    return kListTop + 2 + 20 + row * 18 + 9;
}

} // namespace controlsscene
