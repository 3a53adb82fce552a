// The host core: the screen frame, the choice of backend, the input sink.
#include "host/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gdi/internal.h"
#include "host/backend.h"
#include "host/screen_recorder.h"
#include "imaging/png_write.h"
#include "kernel/internal.h"

namespace platform::host {
namespace {

uint16_t g_screen[kScreenWidth * kScreenHeight];

std::shared_ptr<gdi::Surface> MakeScreenSurface() {
    auto surface = std::make_shared<gdi::Surface>();
    surface->width = kScreenWidth;
    surface->height = kScreenHeight;
    surface->bitsPerPixel = 16;
    surface->stride = kScreenWidth * 2;
    surface->pixels = reinterpret_cast<uint8_t*>(g_screen);
    return surface;
}

// Never destroyed: the host thread may still read it while the process ends.
const std::shared_ptr<gdi::Surface>& ScreenHolder() {
    static auto* surface = new std::shared_ptr<gdi::Surface>(MakeScreenSurface());
    return *surface;
}

gdi::Surface& Screen() {
    return *ScreenHolder();
}

std::mutex g_backendMutex;
const Backend* g_backend = nullptr;

std::recursive_mutex g_sinkMutex;
InputSink g_sink = nullptr;
void* g_sinkContext = nullptr;

bool DisplayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// SDL_VIDEODRIVER set by hand (offscreen included) is honoured as given.
bool SdlDriverChosen() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && *driver;
}

// The sdl backend is a library of its own beside this one, loaded only when
// a window is wanted: SDL and the forty libraries it brings would cost every
// start without one several milliseconds. Null, said on standard error,
// when it cannot be loaded.
const Backend* LoadSdlBackend() {
    std::string error;
    void* library = LoadPlatformLibrary(kSdlLibrary, error);
    auto entry =
        library ? reinterpret_cast<const Backend* (*)()>(dlsym(library, kSdlEntry)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "vantor: the sdl host cannot be loaded (%s); using headless\n",
                     library ? dlerror() : error.c_str());
        return nullptr;
    }
    return entry();
}

const Backend* SdlOrHeadless() {
    const Backend* sdl = LoadSdlBackend();
    return sdl ? sdl : &kHeadlessBackend;
}

const Backend* RequestedBackend() {
    const char* wanted = std::getenv("VANTOR_HOST");
    if (wanted && std::strcmp(wanted, "headless") == 0)
        return &kHeadlessBackend;
    if (wanted && std::strcmp(wanted, "sdl") == 0) {
        if (DisplayAvailable() || SdlDriverChosen())
            return SdlOrHeadless();
        // SDL would quietly fall back to its offscreen driver: a window
        // nobody sees.
        std::fprintf(stderr, "vantor: VANTOR_HOST=sdl but there is no display; using headless\n");
        return &kHeadlessBackend;
    }
    if (wanted && *wanted)
        std::fprintf(stderr, "vantor: unknown VANTOR_HOST \"%s\" (headless or sdl)\n", wanted);
    return DisplayAvailable() ? SdlOrHeadless() : &kHeadlessBackend;
}

// The backend in use, started at the first call.
const Backend& Current() {
    std::lock_guard lock(g_backendMutex);
    if (g_backend)
        return *g_backend;
    const Backend* chosen = RequestedBackend();
    if (!chosen->start()) {
        std::fprintf(stderr, "vantor: the %s host cannot start; using headless\n", chosen->name);
        chosen = &kHeadlessBackend;
        chosen->start();
    }
    g_backend = chosen;
    return *g_backend;
}

// The series of screenshots, fed by every present.
struct Recording {
    std::mutex lock; // taken before the screen's lock
    std::shared_ptr<ScreenRecorder> recorder;
    bool settingRead = false;
    bool stopsAtExit = false;
};

// Never destroyed: presents may come from other threads while the process ends.
Recording& TheRecording() {
    static auto* recording = new Recording;
    return *recording;
}

// With recording.lock held.
bool StartRecordingLocked(Recording& recording, const std::string& folder, std::string& error) {
    recording.settingRead = true;
    std::shared_ptr<ScreenRecorder> recorder;
    {
        auto screen = LockScreen();
        recorder = ScreenRecorder::Open(folder, g_screen, ScreenRecorder::Timing{}, error);
    }
    if (!recorder)
        return false;
    std::swap(recording.recorder, recorder); // the old one writes what it owes as it goes
    if (!std::exchange(recording.stopsAtExit, true))
        std::atexit(StopRecordingScreen);
    return true;
}

void StartRecordingFromSettingLocked(Recording& recording) {
    recording.settingRead = true;
    const char* folder = std::getenv("VANTOR_SCREENSHOTS");
    std::string error;
    if (folder && *folder && !StartRecordingLocked(recording, folder, error))
        std::fprintf(stderr, "vantor: VANTOR_SCREENSHOTS: %s; no screenshots are written\n",
                     error.c_str());
}

void Record(const RECT& changed) {
    Recording& recording = TheRecording();
    std::lock_guard lock(recording.lock);
    if (!recording.settingRead)
        StartRecordingFromSettingLocked(recording);
    if (!recording.recorder)
        return;
    auto screen = LockScreen();
    recording.recorder->Presented(g_screen, changed);
}

bool ClipToScreen(const RECT& in, RECT& out) {
    out.left = std::max<LONG>(in.left, 0);
    out.top = std::max<LONG>(in.top, 0);
    out.right = std::min<LONG>(in.right, kScreenWidth);
    out.bottom = std::min<LONG>(in.bottom, kScreenHeight);
    return out.left < out.right && out.top < out.bottom;
}

} // namespace

std::unique_lock<std::mutex> LockScreen() {
    return std::unique_lock(Screen().lock);
}

uint16_t* ScreenPixels() {
    return g_screen;
}

std::shared_ptr<gdi::Surface> ScreenSurface() {
    return ScreenHolder();
}

void InvalidateScreen(const RECT& changed) {
    RECT clipped;
    if (!ClipToScreen(changed, clipped))
        return;
    Record(clipped);
    const Backend& backend = Current();
    if (backend.present)
        backend.present(clipped);
}

void InvalidateWholeScreen() {
    InvalidateScreen(RECT{0, 0, kScreenWidth, kScreenHeight});
}

void FlushScreen() {
    const Backend& backend = Current();
    if (backend.flush)
        backend.flush();
}

bool SaveScreenPng(const std::string& path) {
    std::vector<uint16_t> frame;
    {
        auto lock = LockScreen();
        frame.assign(g_screen, g_screen + kScreenWidth * kScreenHeight);
    }
    return imaging::WritePngRgb565(path, frame.data(), kScreenWidth, kScreenHeight);
}

bool RecordScreen(const std::string& folder, std::string& error) {
    Recording& recording = TheRecording();
    std::lock_guard lock(recording.lock);
    return StartRecordingLocked(recording, folder, error);
}

// Both wait for the writer outside the lock, so that presents go on meanwhile.
void FlushRecording() {
    std::shared_ptr<ScreenRecorder> recorder;
    {
        Recording& recording = TheRecording();
        std::lock_guard lock(recording.lock);
        recorder = recording.recorder;
    }
    if (recorder)
        recorder->Flush();
}

void StopRecordingScreen() {
    std::shared_ptr<ScreenRecorder> recorder;
    {
        Recording& recording = TheRecording();
        std::lock_guard lock(recording.lock);
        recorder = std::move(recording.recorder);
    }
    // The last holder's release writes the shot still due.
}

bool SaveShownPng(const std::string& path) {
    const Backend& backend = Current();
    return backend.saveShown ? backend.saveShown(path) : SaveScreenPng(path);
}

void SetInputSink(InputSink sink, void* context) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = sink;
    g_sinkContext = context;
}

void DeliverInput(const InputEvent& event) {
    // Held during the call, so that once SetInputSink(null) returns on
    // another thread no call into the old sink is still running.
    std::lock_guard lock(g_sinkMutex);
    if (g_sink)
        g_sink(event, g_sinkContext);
}

namespace {
// VANTOR_HIDDEN=1: the window starts hidden (a desktop tray shows the
// program; without one the tray mirror shows the window). Read at the
// first use: -1 until then.
std::atomic<int> g_windowShown{-1};

std::atomic<int>& WindowShown() {
    int unread = -1;
    const char* hidden = std::getenv("VANTOR_HIDDEN");
    g_windowShown.compare_exchange_strong(unread,
                                          hidden && std::string_view(hidden) == "1" ? 0 : 1);
    return g_windowShown;
}
std::atomic<bool> g_hideOnClose{false};
} // namespace

void ShowHostWindow(bool shown) {
    WindowShown() = shown ? 1 : 0;
    if (Current().showWindow)
        Current().showWindow(shown);
}

bool HostWindowShown() {
    return WindowShown() == 1;
}

void SetWindowIcon(int width, int height, const std::vector<uint32_t>& argb) {
    static std::atomic<bool> given{false};
    if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height) ||
        given.exchange(true))
        return;
    if (Current().setIcon)
        Current().setIcon(width, height, argb);
}

void SetHideOnClose(bool hide) {
    g_hideOnClose = hide;
}

bool HideOnClose() {
    return g_hideOnClose;
}

const char* BackendName() {
    return Current().name;
}

const Backend& CurrentBackend() {
    return Current();
}

void Shutdown() {
    std::lock_guard lock(g_backendMutex);
    if (!g_backend)
        return;
    g_backend->stop();
    g_backend = nullptr;
}

} // namespace platform::host
