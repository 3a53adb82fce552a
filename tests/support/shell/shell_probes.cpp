#include "shell_probes.h"

#include <cstdlib>
#include <fstream>
#include <utility>

#include <platform/controls.h>

#include "png_samples.h"

namespace {

// The probe whose window is being created: its first messages come before
// the window knows its probe.
ScreenProbe* g_pCreating = nullptr;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* probe = reinterpret_cast<Mox_Toolkit*>(GetWindowLongW(hwnd, GWL_USERDATA));
    if (!probe && g_pCreating) {
        probe = g_pCreating;
        SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(probe));
    }
    return probe ? probe->WndProc(hwnd, msg, wParam, lParam)
                 : DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

ScreenProbe::ScreenProbe(Mox_Base* parent, const char* name) : Mox_Toolkit(parent) {
    SetIdentity(name, "1.0", MOX_KIND_APPLICATION);
    SetLibraryProc(ProbeProc);
}

long ScreenProbe::TakeWindow(Mox_Base* display) {
    g_pCreating = this;
    long result = display->Init(1, this);
    g_pCreating = nullptr;
    return result;
}

void ScreenProbe::TapMenu(long, long) {
    ++menuTaps;
}

void ScreenProbe::WndKey(long key, long, int) {
    keys.push_back(key);
}

void WritePicture(const std::string& path, int width, int height,
                  const std::function<COLORREF(int x, int y)>& paint) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = paint(x, y);
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
        }
    auto png = samples::EncodeRgb(rgb, width, height);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
    auto close = [tolerance](int p, int q) { return std::abs(p - q) <= tolerance; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
           close(GetBValue(a), GetBValue(b));
}

std::u16string ListItemText(HWND list, int row, int column) {
    WCHAR text[100] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 100;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

DialProbe::DialProbe(Mox_Base* parent) : Mox_Base(parent) {
    SetIdentity("eEngine", "0", MOX_KIND_FRAMEWORK);
}

long DialProbe::cmd(long code, void* data) {
    if (code != MOX_CMD_DIAL)
        return Mox_Base::cmd(code, data);
    std::lock_guard guard(m_lock);
    m_dialled.push_back(data ? static_cast<const WCHAR*>(data) : u"(null)");
    return answer;
}

std::vector<std::u16string> DialProbe::Take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_dialled, {});
}

SoundProbe::SoundProbe() : Mox_Base(nullptr) {
    eSounds = this;
}

SoundProbe::~SoundProbe() {
    eSounds = nullptr;
}

void SoundProbe::Event(long code, void*, Mox_Base*) {
    std::lock_guard guard(m_lock);
    m_codes.push_back(code);
}

std::vector<long> SoundProbe::Take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_codes, {});
}
