// The phonebook list with an address book of 200,000 cards in one vCard
// file: scrolling one page down and painting it (goal: under 5 ms, median),
// jumping to any place in the book, and bringing the list back to the front,
// which takes the book again as it is then.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Mox_Toolkit.h"
#include "platform/controls.h"
#include "platform/user.h"
#include "shell_system.h"

namespace {

constexpr int kCards = 200000;
constexpr int kListId = 0x5000;
constexpr int kPageRows = 10; // the rows a 220-pixel list shows whole

const char* const kSurnames[] = {"Rossi", "Bianchi", "Esposito", "Romano", "Colombo",
                                 "Ricci", "Marino",  "Greco",    "Bruno",  "Gallo"};
const char* const kNames[] = {"Mario", "Anna", "Luca", "Giulia", "Marco", "Sara", "Paolo"};

void WriteBook(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    char card[256];
    for (int i = 0; i < kCards; ++i) {
        std::snprintf(card, sizeof card,
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:%s %d;%s;;;\r\n"
                      "TEL;TYPE=CELL:+39 347 %07d\r\nTEL;TYPE=HOME:02 %07d\r\nEND:VCARD\r\n",
                      kSurnames[(i * 7) % 10], i % 977, kNames[i % 7], i, i);
        out << card;
    }
}

struct Book {
    Book() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantor-phonebook-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        WriteBook(folder + "/book.vcf");
        setenv("VANTOR_CONTACTS", (folder + "/book.vcf").c_str(), 1);
        shell =
            &ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "VT_Phonebook"});
        Mox_Toolkit::SetThemePath((shell->AppFolder() + u"\\themes\\default\\").c_str());
        shell->ShowDesktop();
        book = static_cast<Mox_Toolkit*>(shell->Find("Phonebook"));
        if (!book)
            std::abort();
        ShowAgain();
        ShellSystem::PumpUntil([this] { return Count() == kCards || (ShowAgain(), false); }, 60000);
        if (Count() != kCards)
            std::abort();
        list = GetDlgItem(reinterpret_cast<HWND>(book->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr)),
                          kListId);
    }
    ~Book() { std::filesystem::remove_all(folder); }
    void ShowAgain() {
        book->Hide();
        book->Show();
        ShellSystem::Pump();
    }
    long Count() const {
        HWND window = reinterpret_cast<HWND>(book->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
        return long(SendMessageW(GetDlgItem(window, kListId), LVM_GETITEMCOUNT, 0, 0));
    }
    // Brings `row` into view and paints the list as it then shows.
    void ShowRow(int row) {
        SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), 0);
        UpdateWindow(list);
    }

    std::string folder;
    ShellSystem* shell = nullptr;
    Mox_Toolkit* book = nullptr;
    HWND list = nullptr;
};

Book& TheBook() {
    static Book* book = new Book; // the shell lives as long as the process
    return *book;
}

void PageDown(benchmark::State& state) {
    Book& book = TheBook();
    int bottom = 0;
    book.ShowRow(0);
    for (auto _ : state) {
        bottom = bottom + kPageRows >= kCards ? kPageRows : bottom + kPageRows;
        book.ShowRow(bottom);
    }
}
BENCHMARK(PageDown)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly();

void JumpAnywhere(benchmark::State& state) {
    Book& book = TheBook();
    long step = 0;
    for (auto _ : state)
        book.ShowRow(int((++step * 7919) % kCards));
}
BENCHMARK(JumpAnywhere)->Unit(benchmark::kMicrosecond);

void ListBackToFront(benchmark::State& state) {
    Book& book = TheBook();
    for (auto _ : state)
        book.ShowAgain();
}
BENCHMARK(ListBackToFront)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
