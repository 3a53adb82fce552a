// The address book as the phonebook list shows it: the contacts the
// platform keeps, sorted by surname then name, read row by row as the list
// asks for them. Window thread only.
#pragma once

#include <string>
#include <vector>

#include <platform/types.h>

struct IPOutlookApp;
struct IFolder;
struct IPOutlookItemCollection;
struct IContact;

class PhonebookCards {
public:
    enum Column { kFirstName = 0, kLastName = 1, kMobile = 2 };

    PhonebookCards();
    ~PhonebookCards();
    PhonebookCards(const PhonebookCards&) = delete;
    PhonebookCards& operator=(const PhonebookCards&) = delete;

    // Takes the address book as it is now; false, with no cards, when it
    // cannot be read.
    bool Refresh();
    int Count() const { return m_count; }
    // The text of `column` of card `row` (0 first); empty outside the book.
    std::u16string Cell(int row, int column);
    // Every number of card `row`, in its card's order.
    std::vector<std::u16string> Numbers(int row);

private:
    bool Open();
    void Close();
    IContact* ContactAt(int row);

    bool m_bCom = false;
    IPOutlookApp* m_pApp = nullptr;
    IPOutlookItemCollection* m_pItems = nullptr;
    int m_count = 0;
    // The card read last: the list asks for its cells one after another.
    int m_cachedRow = -1;
    IContact* m_pCached = nullptr;
};
