// The caller lookup as the contacts service makes it on every ring (program
// id, COM, logon, contacts folder, items, Find with the service's
// restriction, the two names, release, logoff), over address books made
// here in a temporary folder: 50,000 cards in one file, the same in a
// folder of 50,000 files kept as vdirsyncer keeps them, 200,000 in one file
// and (for the memory bench) in 200,000 files.
// Each number is written in one of three forms (international with spaces,
// national, compact) and found by the caller's international form.
//
// Goals: a lookup under 5 ms, also while a change is being read (and under
// 20 us for the same caller again, as at every ring of one call); one card
// changed in the 50,000-file folder found under its new number within
// 300 ms, read off the caller's thread; peak memory of a process that reads
// the book and looks a caller up under 40 MB at 50,000 cards and 80 MB at
// 200,000 (each measured in a process of its own).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/kernel.h"
#include "platform/poom.h"

extern char** environ;

namespace {

constexpr int kCards = 50000;
constexpr int kManyCards = 200000;
constexpr const char* kMemoryChild = "--peak-memory-of=";

// Card i in one of the forms address books write, its mobile number being
// +39 333 followed by i in seven digits, written in international,
// national or compact form; some have a home number too.
std::string CardText(int i, const char* mobile) {
    const std::string id = std::to_string(i);
    char number[32];
    switch (i % 3) {
    case 0:
        std::snprintf(number, sizeof number, "+39 333 %03d %04d", i / 10000, i % 10000);
        return "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:"
               "Rossi" +
               id + ";Niccol=F2;;;\r\nTEL;HOME;VOICE:+39 02 " + id +
               "\r\nTEL;CELL:" + (mobile ? mobile : number) + "\r\nEND:VCARD\r\n";
    case 1:
        std::snprintf(number, sizeof number, "333 %07d", i);
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bianchi" + id + ";Anna;;;\r\nFN:Anna Bianchi" + id +
               "\r\nTEL;TYPE=cell,voice:" + (mobile ? mobile : number) +
               "\r\nEMAIL;TYPE=INTERNET:anna" + id + "@example.org\r\nEND:VCARD\r\n";
    default:
        std::snprintf(number, sizeof number, "+39333%07d", i);
        return "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Luca Verdi" + id + "\r\nN:Verdi" + id +
               ";Luca;;;\r\nTEL;VALUE=uri;TYPE=\"cell\":tel:" + (mobile ? mobile : number) +
               "\r\nADR;TYPE=home:;;Via Roma " + id + ";Milano;;20100;Italia\r\nEND:VCARD\r\n";
    }
}

std::u16string CallerOf(int i) {
    char number[32];
    std::snprintf(number, sizeof number, "+39333%07d", i);
    return std::u16string(number, number + std::strlen(number));
}

std::u16string NameOf(int i) {
    const std::string digits = std::to_string(i);
    const std::u16string id(digits.begin(), digits.end());
    switch (i % 3) {
    case 0:
        return u"Niccol\u00F2 Rossi" + id;
    case 1:
        return u"Anna Bianchi" + id;
    default:
        return u"Luca Verdi" + id;
    }
}

void WriteOneFile(const std::string& path, int cards) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < cards; ++i)
        out << CardText(i, nullptr);
}

std::string CardFile(const std::string& folder, int i) {
    char name[64];
    std::snprintf(name, sizeof name, "/contacts/%08x-4b1d-4c3a-9e2f-%012d.vcf", i * 2654435761u, i);
    return folder + name;
}

void WriteFolder(const std::string& folder, int cards) {
    std::filesystem::create_directories(folder + "/contacts");
    for (int i = 0; i < cards; ++i)
        std::ofstream(CardFile(folder, i), std::ios::binary) << CardText(i, nullptr);
}

class Books {
public:
    Books() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        WriteOneFile(OneFile(), kCards);
        WriteFolder(Folder(), kCards);
        WriteOneFile(ManyCards(), kManyCards);
    }
    ~Books() { std::filesystem::remove_all(m_root); }
    std::string OneFile() const { return m_root + "/contacts.vcf"; }
    std::string Folder() const { return m_root + "/vdirsyncer"; }
    std::string ManyCards() const { return m_root + "/many.vcf"; }

private:
    std::string m_root;
};

const Books& TheBooks() {
    static Books books;
    return books;
}

template <typename T> void Release(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// The name of the contact with `number`, empty when there is none.
std::u16string LookUp(const std::u16string& number) {
    CLSID clsid;
    IPOutlookApp* app = nullptr;
    IFolder* folder = nullptr;
    IPOutlookItemCollection* items = nullptr;
    IDispatch* item = nullptr;
    IContact* contact = nullptr;
    std::u16string name;
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, 0));
    if (com && SUCCEEDED(CLSIDFromProgID(u"PocketOutlook.Application", &clsid)) &&
        SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                   reinterpret_cast<void**>(&app))) &&
        SUCCEEDED(app->Logon(0)) && SUCCEEDED(app->GetDefaultFolder(olFolderContacts, &folder)) &&
        SUCCEEDED(folder->get_Items(&items))) {
        WCHAR restriction[128];
        wsprintfW(restriction, u"[MobileTelephoneNumber] = \"%s\"", number.c_str());
        if (SUCCEEDED(items->Find(restriction, &item)) && item &&
            SUCCEEDED(item->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact)))) {
            BSTR first = nullptr;
            BSTR last = nullptr;
            contact->get_FirstName(&first);
            contact->get_LastName(&last);
            name = std::u16string(first) + u" " + last;
            SysFreeString(first);
            SysFreeString(last);
        }
        app->Logoff();
    }
    Release(contact);
    Release(item);
    Release(items);
    Release(folder);
    Release(app);
    if (com)
        CoUninitialize();
    return name;
}

// Sets the book and waits for its first reading.
bool Use(const std::string& book) {
    setenv("VANTOR_CONTACTS", book.c_str(), 1);
    setenv("VANTOR_REGION", "IT", 1);
    for (int i = 0; i < 600; ++i) {
        if (LookUp(CallerOf(kCards - 1)) == NameOf(kCards - 1))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// 200,000 files take a while to write: made only for the bench that needs them.
const std::string& ManyFiles() {
    static const std::string folder = [] {
        const std::string path = TheBooks().ManyCards() + ".d";
        WriteFolder(path, kManyCards);
        return path;
    }();
    return folder;
}

std::string BookOf(int which) {
    switch (which) {
    case 0:
        return TheBooks().OneFile();
    case 1:
        return TheBooks().Folder();
    case 2:
        return TheBooks().ManyCards();
    default:
        return ManyFiles();
    }
}

const char* BookName(int which) {
    const char* names[] = {"50000 cards in one file", "50000 files in a folder",
                           "200000 cards in one file", "200000 files in a folder"};
    return names[which];
}

int CardsOf(int which) {
    return which == 2 ? kManyCards : kCards;
}

// A different caller at each ring, spread over the book.
void CallerLookup(benchmark::State& state) {
    if (!Use(BookOf(int(state.range(0)))))
        return state.SkipWithError("the book was not read");
    state.SetLabel(BookName(int(state.range(0))));
    const int cards = CardsOf(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        i = (i + 7919) % cards;
        if (LookUp(CallerOf(i)) != NameOf(i))
            return state.SkipWithError("the lookup did not find the card");
    }
}
BENCHMARK(CallerLookup)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same caller again, as at every ring of one call.
void RepeatedLookup(benchmark::State& state) {
    if (!Use(BookOf(int(state.range(0)))))
        return state.SkipWithError("the book was not read");
    state.SetLabel(BookName(int(state.range(0))));
    for (auto _ : state) {
        if (LookUp(CallerOf(4242)) != NameOf(4242))
            return state.SkipWithError("the lookup did not find the card");
    }
}
BENCHMARK(RepeatedLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Card `i` of the folder given the number `mobile`.
void ChangeCard(int i, const char* mobile) {
    const std::string path = CardFile(TheBooks().Folder(), i);
    const std::string temporary = path + ".part";
    std::ofstream(temporary, std::ios::binary) << CardText(i, mobile);
    std::rename(temporary.c_str(), path.c_str()); // as sync tools write
}

// Waits until `number` gives `name`; the time it took, or a negative one.
double SecondsUntilFound(const std::u16string& number, const std::u16string& name,
                         std::chrono::steady_clock::time_point since) {
    const auto until = since + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (LookUp(number) == name)
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

// One card of the 50,000-file folder changes its number: the time until a
// caller with the new number gets its name.
void ChangedCardFound(benchmark::State& state) {
    if (!Use(TheBooks().Folder()))
        return state.SkipWithError("the book was not read");
    int round = 0;
    for (auto _ : state) {
        const int card = 1000 + round;
        char mobile[32];
        std::snprintf(mobile, sizeof mobile, "+39 347 %07d", ++round);
        const std::u16string caller = u"+39347" + std::u16string(mobile + 8, mobile + 15);
        const auto start = std::chrono::steady_clock::now();
        ChangeCard(card, mobile);
        const double seconds = SecondsUntilFound(caller, NameOf(card), start);
        if (seconds < 0)
            return state.SkipWithError("the changed card was not found");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(ChangedCardFound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A caller right after a change of the book, while it is being read again.
void LookupRightAfterAChange(benchmark::State& state) {
    const int which = int(state.range(0));
    if (!Use(BookOf(which)))
        return state.SkipWithError("the book was not read");
    state.SetLabel(BookName(which));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        if (which == 0) { // a touch is enough: the changed file is read again whole
            const std::string book = BookOf(0);
            std::ofstream(book, std::ios::binary | std::ios::app) << "\r\n";
        } else {
            char mobile[32];
            std::snprintf(mobile, sizeof mobile, "+39 348 %07d", round);
            ChangeCard(2000 + round, mobile);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40)); // the reading has begun
        state.ResumeTiming();
        if (LookUp(CallerOf(4243)) != NameOf(4243))
            return state.SkipWithError("the lookup did not find the card");
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(which == 0 ? 1500 : 400));
        state.ResumeTiming();
    }
}
BENCHMARK(LookupRightAfterAChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(5);

// In a process of its own: reads `book`, looks a caller up, prints the
// process's peak resident memory in kilobytes (the kernel's high-water mark
// of this program's memory, which unlike getrusage's does not count the
// process that started it).
int PeakMemoryOf(const std::string& book) {
    if (!Use(book))
        return 1;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%ld\n", std::atol(line.c_str() + 6));
            return 0;
        }
    }
    return 1;
}

double ChildPeakMegabytes(const std::string& book) {
    char program[4096] = {};
    if (readlink("/proc/self/exe", program, sizeof program - 1) <= 0)
        return -1;
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string argument = kMemoryChild + book;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return std::atof(text.c_str()) / 1024.0;
}

void PeakMemory(benchmark::State& state) {
    const int which = int(state.range(0));
    const std::string book = BookOf(which);
    state.SetLabel(BookName(which));
    double megabytes = -1;
    for (auto _ : state)
        megabytes = ChildPeakMegabytes(book);
    if (megabytes < 0)
        return state.SkipWithError("the process that read the book failed");
    state.counters["peak_MB"] = megabytes;
}
BENCHMARK(PeakMemory)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], kMemoryChild, std::strlen(kMemoryChild)) == 0)
        return PeakMemoryOf(argv[1] + std::strlen(kMemoryChild));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
