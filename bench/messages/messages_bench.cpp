// Opening "Messaggi" with 10,000 messages in the folder: the first opening
// of a run reads the index an earlier run left, groups the conversations
// and paints the first page; a later one paints from what it holds. Goal:
// under 50 ms for the first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MessageIndex.h"
#include "Mox_SmsStore.h"
#include "Mox_Toolkit.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kConversations = 400;

// A folder of kMessages messages from and to kConversations numbers, made once.
void FillFolder() {
    static TempDir* folder = [] {
        auto* made = new TempDir;
        setenv("XDG_DATA_HOME", made->path().c_str(), 1);
        Mox_Sms::Store store(Mox_Sms::Store::DefaultFolder());
        for (int i = 0; i < kMessages; ++i) {
            Mox_Sms::Record record;
            record.number = u"+39347" + std::u16string(1, u'0' + i % 10) +
                            std::u16string(1, u'0' + i / 10 % 10) + u"0" +
                            std::u16string(1, u'0' + i % kConversations / 100);
            record.direction = i % 3 ? Mox_Sms::Direction::Received : Mox_Sms::Direction::Sent;
            record.status = i % 3 ? Mox_Sms::Status::Received : Mox_Sms::Status::Sent;
            record.utcSeconds = 1767000000LL + i * 60;
            record.text = u"Messaggio di prova numero " + std::u16string(1, u'a' + i % 26) +
                          u", con un testo della lunghezza di un SMS qualunque.";
            store.Save(record);
        }
        // The index an earlier run of the screen left beside the folder.
        MessageIndex(Mox_Sms::Store::DefaultFolder()).Refresh(store);
        return made;
    }();
    (void)folder;
}

ShellSystem& Shell() {
    FillFolder();
    return ShellSystem::Get(
        {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "VT_Messages", "VT_Theme"});
}

// The screen of the running shell, hidden and opened again, painted on the screen.
void BM_OpeningAgain(benchmark::State& state) {
    ShellSystem& shell = Shell();
    auto* messages = static_cast<Mox_Toolkit*>(shell.Find("Messages"));
    if (!messages) {
        state.SkipWithError("no Messages screen");
        return;
    }
    shell.ShowDesktop();
    messages->Show();
    ShellSystem::Pump();
    for (auto _ : state) {
        messages->Hide();
        ShellSystem::Pump();
        messages->Show();
        ShellSystem::Pump();
    }
}
BENCHMARK(BM_OpeningAgain)->Unit(benchmark::kMillisecond);

// A screen of its own each time, from the library's Create, shown and
// painted into a bitmap: what the first opening costs.
void BM_FirstOpening(benchmark::State& state) {
    ShellSystem& shell = Shell();
    std::u16string path = shell.AppFolder() + u"\\VT_Messages";
    HMODULE library = LoadLibraryW(path.c_str());
    FARPROC symbol = library ? GetProcAddressW(library, u"Create") : nullptr;
    auto create = reinterpret_cast<Mox_CreateFunction>(reinterpret_cast<void (*)()>(symbol));
    if (!create || !shell.failed.empty()) {
        state.SkipWithError("VT_Messages did not load");
        return;
    }
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 240);
    SelectObject(dc, bitmap);
    for (auto _ : state) {
        Mox_Base* messages = create(&shell.land);
        messages->cmd(MOX_TK_SHOW, nullptr);
        messages->cmd(MOX_TK_PAINT_INTO, dc);
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_FirstOpening)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What the screen's own thread does when the folder changed while it was
// closed (one message more), and when there is no index at all: the
// screen shows what the index holds meanwhile.
void BM_FolderGoneThrough(benchmark::State& state) {
    FillFolder();
    const std::u16string folder = Mox_Sms::Store::DefaultFolder();
    Mox_Sms::Store store(folder);
    MessageIndex index(folder);
    index.Refresh(store);
    const std::string indexFile =
        std::string(std::getenv("XDG_DATA_HOME")) + "/vantor/messages.index";
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0)) {
            Mox_Sms::Record more;
            more.number = u"+393470000000";
            more.text = u"Uno in più";
            store.Save(more);
        } else {
            std::remove(indexFile.c_str());
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(index.Refresh(store));
    }
}
BENCHMARK(BM_FolderGoneThrough)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
