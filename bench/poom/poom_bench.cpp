// A caller lookup in a 10,000-card vCard file, made as the contacts service
// makes it on every ring (program id, COM, logon, contacts folder, items,
// Find, the two names, release, logoff). The first lookup reads and parses
// the file (goal: under 100 ms); a repeated one with the file unchanged
// only checks the file (goal: under 50 us).
//
// The file is dated an hour back, as an address book is that was saved
// before the call: a file written in the last two seconds is always reread,
// since its times cannot yet tell a second write apart.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "platform/poom.h"
#include "poom/source.h"

namespace {

constexpr int kCards = 10000;

// Cards in the forms address books write, the mobile number of card i
// being 0333 followed by i in seven digits.
std::string Cards() {
    std::string text;
    char number[16];
    for (int i = 0; i < kCards; ++i) {
        std::snprintf(number, sizeof number, "0333%07d", i);
        const std::string id = std::to_string(i);
        switch (i % 3) {
        case 0:
            text += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:"
                    "Rossi" +
                    id + ";Niccol=F2;;;\r\nTEL;HOME;VOICE:02" + id + "\r\nTEL;CELL:" + number +
                    "\r\nEND:VCARD\r\n";
            break;
        case 1:
            text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bianchi" + id + ";Anna;;;\r\nFN:Anna Bianchi" +
                    id + "\r\nTEL;TYPE=cell,voice:" + number + "\r\nEMAIL;TYPE=INTERNET:anna" + id +
                    "@example.org\r\nEND:VCARD\r\n";
            break;
        default:
            text += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Luca Verdi" + id + "\r\nN:Verdi" + id +
                    ";Luca;;;\r\nTEL;VALUE=uri;TYPE=\"cell\":tel:" + number +
                    "\r\nADR;TYPE=home:;;Via Roma " + id + ";Milano;;20100;Italia\r\nEND:VCARD\r\n";
        }
    }
    return text;
}

class Fixture {
public:
    Fixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        const std::string cards = Cards();
        for (const char* name : {"a.vcf", "b.vcf"}) {
            std::ofstream(m_folder + "/" + name, std::ios::binary) << cards;
            timespec times[2];
            clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec -= 3600;
            times[1] = times[0];
            utimensat(AT_FDCWD, (m_folder + "/" + name).c_str(), times, 0);
        }
    }
    ~Fixture() { std::filesystem::remove_all(m_folder); }
    // Two copies of the same file: switching between them makes every
    // lookup a first one.
    void Use(int copy) const {
        setenv("VANTOR_CONTACTS", (m_folder + (copy ? "/b.vcf" : "/a.vcf")).c_str(), 1);
    }

private:
    std::string m_folder;
};

const Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

template <typename T> void Release(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// The name of the contact with `number`, empty when there is none.
std::u16string LookUp(const WCHAR* number) {
    CLSID clsid;
    IPOutlookApp* app = nullptr;
    IFolder* folder = nullptr;
    IPOutlookItemCollection* items = nullptr;
    IDispatch* item = nullptr;
    IContact* contact = nullptr;
    std::u16string name;
    if (SUCCEEDED(CLSIDFromProgID(u"PocketOutlook.Application", &clsid)) &&
        SUCCEEDED(CoInitializeEx(nullptr, 0)) &&
        SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                   reinterpret_cast<void**>(&app))) &&
        SUCCEEDED(app->Logon(0)) && SUCCEEDED(app->GetDefaultFolder(olFolderContacts, &folder)) &&
        SUCCEEDED(folder->get_Items(&items))) {
        WCHAR restriction[128];
        wsprintfW(restriction, u"[MobileTelephoneNumber] = \"%s\"", number);
        BSTR text = SysAllocString(restriction);
        if (SUCCEEDED(items->Find(text, &item)) && item &&
            SUCCEEDED(item->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact)))) {
            BSTR first = nullptr;
            BSTR last = nullptr;
            contact->get_FirstName(&first);
            contact->get_LastName(&last);
            name = std::u16string(first) + u" " + last;
            SysFreeString(first);
            SysFreeString(last);
        }
        SysFreeString(text);
        app->Logoff();
    }
    Release(contact);
    Release(item);
    Release(items);
    Release(folder);
    Release(app);
    return name;
}

void Check(benchmark::State& state, const std::u16string& name) {
    if (name != u"Luca Verdi9998")
        state.SkipWithError("the lookup did not find the card");
}

void FirstLookup(benchmark::State& state) {
    int copy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Files().Use(copy ^= 1);
        state.ResumeTiming();
        Check(state, LookUp(u"03330009998"));
    }
}
BENCHMARK(FirstLookup)->Unit(benchmark::kMillisecond);

void RepeatedLookup(benchmark::State& state) {
    Files().Use(0);
    Check(state, LookUp(u"03330009998"));
    const size_t parsed = platform::test::ContactFilesParsed();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUp(u"03330009998"));
    if (platform::test::ContactFilesParsed() != parsed)
        state.SkipWithError("the unchanged file was parsed again");
}
BENCHMARK(RepeatedLookup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
