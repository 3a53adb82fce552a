// The contacts service: looks up the name of the contact that owns a mobile
// number in Pocket Outlook, and offers a screen whose "Refresh" button
// counts the contacts Pocket Outlook holds. It keeps no contacts of its own.
#pragma once

#include "Mox_Application.h"

struct IPOutlookApp;
struct IFolder;
struct IPOutlookItemCollection;

class MoxS_POutlook : public Mox_Application {
public:
    static constexpr int kStatusId = 20496;
    static constexpr int kRefreshId = 20497;
    static constexpr int kNameLength = 1025;

    explicit MoxS_POutlook(Mox_Base* parent);

    long cmd(long code, void* data) override;
    void TapButton(long id, long notify) override;
    void WndCreate(HWND hwnd) override;

    // The name of the contact whose mobile number is `number`, written into
    // `result` (kNameLength + 1 characters); null when there is none.
    const WCHAR* PocketO_Find(const WCHAR* number, WCHAR* result);
    // Counts the contacts and shows the count: 1 on success, 0 on failure.
    long PocketO_Inport();

protected:
    HWND m_hStatus;
    HWND m_hRefresh;
};
