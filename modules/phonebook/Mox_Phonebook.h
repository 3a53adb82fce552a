// The phonebook list: a report list with the columns "Nome", "Cognome" and
// "Info", and a context menu whose "Aggiungi contatto" opens the contact
// editor. It keeps no contacts of its own, so the list has no rows.
#pragma once

#include "Mox_Application.h"

// Commands of the phonebook's context menu.
enum Mox_PhonebookCommand : long {
    MOX_PHONEBOOK_ADD_CONTACT = 5101,
    MOX_PHONEBOOK_CLOSE = 6001,
    MOX_PHONEBOOK_EXIT = 6002,
};

class Mox_Phonebook : public Mox_Application {
public:
    static constexpr int kListId = 0x5000;

    explicit Mox_Phonebook(Mox_Base* parent);

    void TapButton(long id, long notify) override;
    void WndCreate(HWND hwnd) override;

protected:
    HWND m_hList;

private:
    void BuildMenu();
    bool CreateList();
    void OpenEditor();
};
