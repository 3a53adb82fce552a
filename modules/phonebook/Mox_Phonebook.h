// The phonebook list: the address book, one row per card with the columns
// "Nome", "Cognome" and "Info" (the first mobile number), sorted by surname
// then name. Its context menu dials the selected card ("Chiama", asking
// which number when the card has several) and opens the contact editor
// ("Aggiungi contatto"). The rows are read as they show, so a book of any
// size opens and scrolls at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Mox_Application.h"

class PhonebookCards;

// Commands of the phonebook's context menu.
enum Mox_PhonebookCommand : long {
    MOX_PHONEBOOK_ADD_CONTACT = 5101,
    MOX_PHONEBOOK_CALL = 5102,
    MOX_PHONEBOOK_CLOSE = 6001,
    MOX_PHONEBOOK_EXIT = 6002,
};

class Mox_Phonebook : public Mox_Application {
public:
    static constexpr int kListId = 0x5000;

    explicit Mox_Phonebook(Mox_Base* parent);
    ~Mox_Phonebook() override;

    long cmd(long code, void* data) override;
    void TapButton(long id, long notify) override;
    void TapMenu(long x, long y) override;
    void WndCreate(HWND hwnd) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    HWND m_hList;

private:
    void BuildMenu();
    bool CreateList();
    void OpenEditor();
    void ShowCards();
    int SelectedRow() const;
    void CallSelected();
    std::u16string ChooseNumber(const std::vector<std::u16string>& numbers);
    LRESULT GiveCell(LPARAM info);

    std::unique_ptr<PhonebookCards> m_pCards;
};
