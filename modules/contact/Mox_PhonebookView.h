// The contact editor: name and surname fields, a type selector with a value
// field, a list of the contact's entries, plus and minus buttons and a
// bottom bar of two buttons. It stores nothing; its buttons give only
// visual and sound feedback.
#pragma once

#include "Mox_Application.h"

enum Mox_PhonebookViewCommand : long {
    MOX_PHONEBOOKVIEW_NEW_CONTACT = 5105,
};

class Mox_PhonebookView : public Mox_Application {
public:
    static constexpr int kNameId = 5102;
    static constexpr int kFieldId = 5103;
    static constexpr int kListId = 5104;
    // Which bottom-bar button is drawn pressed.
    enum Pressed { kNone = 0, kLeft = 1, kRight = 2 };

    explicit Mox_PhonebookView(Mox_Base* parent);

    void TapMenu(long x, long y) override;
    void ThemeSwitch(const WCHAR* theme) override;
    void WndCreate(HWND hwnd) override;
    void WndPaint(HDC& dc, RECT& rect) override;
    void FindTheButton(long x, long y, long contextGesture) override;
    void TapRelease(long x, long y) override;
    void WndPaintBk(HDC& dc, RECT& rect) override;

    void DrawBottomBar(HDC dc, const RECT& update, int pressed);
    void PaintPlus(HDC dc, const RECT& update);
    void DrawMinus(HDC dc, const RECT& update);

protected:
    long m_bPlusPressed;
    long m_bMinusPressed;
    HWND m_hEditName;
    HWND m_hEditSurname;
    HWND m_hComboType;
    HWND m_hEditValue;
    HWND m_hList;
    RECT m_rcPlus;
    RECT m_rcMinus;
    RECT m_rcLeftButton;
    RECT m_rcRightButton;
    WCHAR m_szViewBkPath[kPathLength];

private:
    HWND CreateControl(const WCHAR* className, const WCHAR* text, const RECT& place, int id);
    void CreateList();
    void AddColumn(int index, const WCHAR* text, int width);
    void DrawIcon(HDC dc, int resource, int x, int y);
    void PlayTap();
    // Pressed feedback goes straight to the screen, not the back buffer.
    template <typename Paint> void PaintOnScreen(Paint paint);
    static bool Inside(long value, long low, long high) { return low <= value && value <= high; }
};
