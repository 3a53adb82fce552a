// The plug-in list: every object registered with the registry, one row
// each, with its position, name and version.
#pragma once

#include "Mox_Application.h"

class MoxA_Plugins : public Mox_Application {
public:
    static constexpr int kListId = 0x5004;
    static constexpr int kTextLength = 51; // 50 characters and the terminator

    explicit MoxA_Plugins(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;
    void WndCreate(HWND hwnd) override;
    // Refills the list, wherever the tap was.
    void FindTheButton(long x, long y, long contextGesture) override;

protected:
    HWND m_hList;
    HIMAGELIST m_hImageList;

private:
    bool CreateList();
    void AddRow(int index, Mox_Base* object);
    void SetSubItem(int row, int column, const char* text);
    static int PictureOf(long kind);
};
