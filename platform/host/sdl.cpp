// The sdl host: the screen in a window that the user may resize, first at
// the scale VANTOR_SCALE names or, by default, the largest that suits the
// display; the mouse as the stylus and the keyboard as keys. Every SDL video
// call and the event pump run on one host thread of its own: the system's UI
// thread sleeps in the kernel's waits and never polls SDL. Other threads hand the
// host thread frames and tasks and wake it. On X11 and on SDL's offscreen and
// dummy drivers the host thread sleeps in poll() on an eventfd of its own and
// the X server's connection, so a frame wakes it at once; SDL_WaitEvent
// would poll those drivers with a 1 ms sleep. Elsewhere it waits in
// SDL_WaitEvent and is woken with SDL_PushEvent, which SDL allows from any
// thread.
// Sound goes to one audio device, opened at the first sound; without one
// (no sound card, CI) sounds are recorded as the headless host does.
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/backend.h"
#include "host/host.h"
#include "host/sdl_display.h"
#include "host/sdl_window.h"
#include "host/window_fit.h"
#include "imaging/png_write.h"

namespace platform::host {
namespace {

constexpr int kDefaultScale = 2;
constexpr int kAutoScale = 0;

// A push of an SDL event from another thread (tests give input so) wakes
// the host thread before SDL has queued the event: the host thread then
// looks again after this many short sleeps.
constexpr int kForeignEventLooks = 3;
constexpr int kForeignEventLookMs = 1;

struct SdlHost {
    int scale = kAutoScale; // the window's size when it opens
    Uint32 wakeEvent = 0;
    std::thread thread;
    std::thread::id threadId;
    // Waking through our own descriptor: wakeFd is the eventfd, displayFd
    // the X server's connection (-1 on drivers that have none).
    bool ownWait = false;
    int wakeFd = -1;
    int displayFd = -1;
    std::atomic<int> foreignLooks{0};
    SDL_Window* window = nullptr;
    SDL_Surface* staging = nullptr; // 32-bit, for windows whose surface is not 32-bit
    bool stylusDown = false;
    bool audioTried = false;
    SDL_AudioDeviceID audio = 0; // 0: none, sounds are recorded
    SDL_AudioSpec deviceFormat{};

    std::mutex mutex; // guards what follows
    bool wakePending = false;
    bool dirty = false;
    RECT dirtyRect{};
    bool stopping = false;
    std::deque<std::function<void()>> tasks;
};

SdlHost* g_host = nullptr;

int ScaleFromEnvironment() {
    const char* text = std::getenv("VANTOR_SCALE");
    if (!text || !*text || std::strcmp(text, "auto") == 0)
        return kAutoScale;
    char* end = nullptr;
    long scale = std::strtol(text, &end, 10);
    if (*end || scale < 1 || scale > kMaxScale) {
        std::fprintf(stderr, "vantor: VANTOR_SCALE must be auto or 1 to %d; using auto\n",
                     kMaxScale);
        return kAutoScale;
    }
    return int(scale);
}

// The scale for a window that opens on the first display.
int ScaleForFirstDisplay() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return kDefaultScale;
    return ScaleForDisplay(usable.w, usable.h);
}

// Wakes the host thread unless a wake-up is already on its way. Called with
// host.mutex held.
void Wake(SdlHost& host) {
    if (host.wakePending)
        return;
    if (host.ownWait) {
        const uint64_t one = 1;
        while (write(host.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        host.wakePending = true;
        return;
    }
    SDL_Event event{};
    event.type = host.wakeEvent;
    if (SDL_PushEvent(&event) > 0)
        host.wakePending = true;
}

// ------------------------------------------------------------ drawing
void Draw(SdlHost& host, const RECT& area) {
    PresentToWindow(host.window, area, &host.staging);
}

void DrawAll(SdlHost& host) {
    Draw(host, RECT{0, 0, kScreenWidth, kScreenHeight});
}

// ------------------------------------------------------------ input
constexpr UINT kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
               kVkMenu = 0x12, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22,
               kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
               kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkApps = 0x5D,
               kVkNumpad0 = 0x60, kVkF1 = 0x70;

UINT VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return UINT('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return UINT('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return kVkF1 + UINT(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return kVkNumpad0 + 1 + UINT(key - SDLK_KP_1);
    switch (key) {
    case SDLK_KP_0:
        return kVkNumpad0;
    case SDLK_BACKSPACE:
        return kVkBack;
    case SDLK_TAB:
        return kVkTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return kVkReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return kVkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return kVkControl;
    case SDLK_LALT:
    case SDLK_RALT:
        return kVkMenu;
    case SDLK_ESCAPE:
        return kVkEscape;
    case SDLK_SPACE:
        return kVkSpace;
    case SDLK_PAGEUP:
        return kVkPrior;
    case SDLK_PAGEDOWN:
        return kVkNext;
    case SDLK_END:
        return kVkEnd;
    case SDLK_HOME:
        return kVkHome;
    case SDLK_LEFT:
        return kVkLeft;
    case SDLK_UP:
        return kVkUp;
    case SDLK_RIGHT:
        return kVkRight;
    case SDLK_DOWN:
        return kVkDown;
    case SDLK_INSERT:
        return kVkInsert;
    case SDLK_DELETE:
        return kVkDelete;
    case SDLK_APPLICATION:
        return kVkApps;
    default:
        return 0;
    }
}

// The characters that keys without text produce, as a classic keyboard
// driver makes them.
WCHAR ControlCharacter(UINT vk) {
    switch (vk) {
    case kVkBack:
        return u'\b';
    case kVkTab:
        return u'\t';
    case kVkReturn:
        return u'\r';
    case kVkEscape:
        return 0x1B;
    default:
        return 0;
    }
}

void DeliverKey(const SDL_KeyboardEvent& key) {
    UINT vk = VirtualKey(key.keysym.sym);
    if (!vk)
        return;
    InputEvent event{key.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp};
    event.key = vk;
    event.repeat = key.repeat != 0;
    DeliverInput(event);
    if (key.type == SDL_KEYDOWN && ControlCharacter(vk)) {
        InputEvent typed{InputKind::Char};
        typed.ch = ControlCharacter(vk);
        DeliverInput(typed);
    }
}

void DeliverText(const char* utf8) {
    for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
        uint32_t code = *p++;
        int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        code &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            code = (code << 6) | (*p++ & 0x3F);
        if (more)
            continue; // a broken sequence types nothing
        InputEvent event{InputKind::Char};
        if (code >= 0x10000) {
            code -= 0x10000;
            event.ch = WCHAR(0xD800 + (code >> 10));
            DeliverInput(event);
            code = 0xDC00 + (code & 0x3FF);
        }
        event.ch = WCHAR(code);
        DeliverInput(event);
    }
}

// Through the transform the window is drawn with, so that a tap lands on
// the screen pixel under the mouse at any window size.
void DeliverStylus(SdlHost& host, InputKind kind, int windowX, int windowY) {
    int width = 0, height = 0;
    SDL_GetWindowSize(host.window, &width, &height);
    POINT point = ScreenPointAt(FitScreen(width, height), windowX, windowY);
    InputEvent event{kind};
    event.x = point.x;
    event.y = point.y;
    DeliverInput(event);
}

void HandleMouse(SdlHost& host, const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        host.stylusDown = true;
        DeliverStylus(host, InputKind::StylusDown, event.button.x, event.button.y);
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT &&
               host.stylusDown) {
        host.stylusDown = false;
        DeliverStylus(host, InputKind::StylusUp, event.button.x, event.button.y);
    } else if (event.type == SDL_MOUSEMOTION && host.stylusDown) {
        DeliverStylus(host, InputKind::StylusMove, event.motion.x, event.motion.y);
    }
}

// ------------------------------------------------------------ the host thread
void DrawPending(SdlHost& host) {
    RECT area;
    {
        std::lock_guard lock(host.mutex);
        if (!std::exchange(host.dirty, false))
            return;
        area = host.dirtyRect;
    }
    Draw(host, area);
}

// Runs what other threads asked for; false once the host is to stop.
bool ServeWake(SdlHost& host) {
    std::deque<std::function<void()>> tasks;
    bool stopping;
    {
        std::lock_guard lock(host.mutex);
        host.wakePending = false;
        tasks.swap(host.tasks);
        stopping = host.stopping;
    }
    DrawPending(host);
    for (auto& task : tasks)
        task();
    return !stopping;
}

// False when the loop is to end.
bool HandleEvent(SdlHost& host, const SDL_Event& event) {
    if (event.type == host.wakeEvent)
        return ServeWake(host);
    switch (event.type) {
    case SDL_QUIT:
        DeliverInput(InputEvent{InputKind::Quit});
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            DrawAll(host);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        HandleMouse(host, event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        DeliverKey(event.key);
        break;
    case SDL_TEXTINPUT:
        DeliverText(event.text.text);
        break;
    default:
        break;
    }
    return true;
}

// Watches every event SDL queues: one that another thread pushes wakes the
// host thread (own wait only).
int WatchForeignEvents(void* data, SDL_Event*) {
    auto& host = *static_cast<SdlHost*>(data);
    if (std::this_thread::get_id() == host.threadId)
        return 0;
    host.foreignLooks = kForeignEventLooks;
    const uint64_t one = 1;
    while (write(host.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    return 0;
}

// The drivers whose events the host thread can wait for itself.
void ChooseWait(SdlHost& host) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name == "x11")
        host.displayFd = DisplayConnection(host.window);
    if (name != "offscreen" && name != "dummy" && host.displayFd < 0)
        return;
    host.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (host.wakeFd < 0)
        return;
    host.ownWait = true;
    SDL_AddEventWatch(WatchForeignEvents, &host);
}

bool OpenWindow(SdlHost& host) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    UseNativeFramebuffer();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vantor: SDL: %s\n", SDL_GetError());
        SDL_Quit(); // releases the hints and what the failed start left
        return false;
    }
    host.wakeEvent = SDL_RegisterEvents(1);
    if (host.scale == kAutoScale)
        host.scale = ScaleForFirstDisplay();
    Uint32 flags = SDL_WINDOW_RESIZABLE | (HostWindowShown() ? 0 : SDL_WINDOW_HIDDEN);
    host.window = SDL_CreateWindow("Vantor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kScreenWidth * host.scale, kScreenHeight * host.scale, flags);
    if (host.wakeEvent == Uint32(-1) || !host.window) {
        std::fprintf(stderr, "vantor: SDL: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(host.window, kScreenWidth, kScreenHeight);
    SDL_StartTextInput();
    DrawAll(host);
    ChooseWait(host);
    return true;
}

void CloseWindow(SdlHost& host) {
    if (host.ownWait) {
        SDL_DelEventWatch(WatchForeignEvents, &host);
        close(host.wakeFd);
    }
    if (host.audio)
        SDL_CloseAudioDevice(host.audio);
    SDL_FreeSurface(host.staging);
    SDL_DestroyWindow(host.window);
    SDL_Quit();
}

// Sleeps until a wake-up or the X server's events come; the wake-ups are
// taken with it.
void SleepUntilWoken(SdlHost& host) {
    pollfd fds[] = {{host.wakeFd, POLLIN, 0}, {host.displayFd, POLLIN, 0}};
    int looks = host.foreignLooks.load();
    const int timeout = looks > 0 ? kForeignEventLookMs : -1;
    if (looks > 0)
        host.foreignLooks.compare_exchange_strong(looks, looks - 1);
    if (poll(fds, host.displayFd >= 0 ? 2 : 1, timeout) > 0 && fds[0].revents) {
        uint64_t count = 0;
        while (read(host.wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
}

// Serves wake-ups, then whatever SDL has queued, then sleeps; SDL_PollEvent
// reads the X server's events first, also those that arrived while drawing.
void RunWithOwnWait(SdlHost& host) {
    for (;;) {
        if (!ServeWake(host))
            return;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (!HandleEvent(host, event))
                return;
        SleepUntilWoken(host);
    }
}

void HostThread(SdlHost& host, std::promise<bool>& opened) {
    host.threadId = std::this_thread::get_id();
    if (!OpenWindow(host)) {
        opened.set_value(false);
        return;
    }
    opened.set_value(true);
    if (host.ownWait) {
        RunWithOwnWait(host);
    } else {
        SDL_Event event;
        while (SDL_WaitEvent(&event) && HandleEvent(host, event)) {
        }
    }
    CloseWindow(host);
}

// Runs `task` on the host thread and waits for it.
void RunOnHostThread(SdlHost& host, std::function<void()> task) {
    if (std::this_thread::get_id() == host.thread.get_id()) {
        // An input sink asking from the host thread itself.
        DrawPending(host);
        task();
        return;
    }
    std::packaged_task<void()> packaged(std::move(task));
    auto done = packaged.get_future();
    {
        std::lock_guard lock(host.mutex);
        host.tasks.emplace_back([&packaged] { packaged(); });
        // A wake-up may be pending already; either way the task runs at the
        // next one, after every present asked for before it.
        Wake(host);
    }
    done.wait();
}

// ------------------------------------------------------------ sound
void SayNoAudio(const char* why) {
    const char* debug = std::getenv("VANTOR_DEBUG");
    if (debug && *debug)
        std::fprintf(stderr, "vantor: no audio device (%s); sounds are recorded, not played\n",
                     why);
}

// On the host thread: the audio device, opened at the first call; 0 when
// there is none.
SDL_AudioDeviceID OpenAudio(SdlHost& host) {
    if (std::exchange(host.audioTried, true))
        return host.audio;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SayNoAudio(SDL_GetError());
        return 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    host.audio =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &host.deviceFormat,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!host.audio) {
        SayNoAudio(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    SDL_PauseAudioDevice(host.audio, 0);
    return host.audio;
}

// The clip's samples in the device's format; empty when SDL cannot convert.
std::vector<uint8_t> ConvertForDevice(const SoundClip& clip, const SDL_AudioSpec& device) {
    SDL_AudioFormat format = clip.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    SDL_AudioStream* stream = SDL_NewAudioStream(format, Uint8(clip.channels), int(clip.rate),
                                                 device.format, device.channels, device.freq);
    std::vector<uint8_t> converted;
    if (!stream)
        return converted;
    if (SDL_AudioStreamPut(stream, clip.samples.data(), int(clip.samples.size())) == 0 &&
        SDL_AudioStreamFlush(stream) == 0) {
        converted.resize(size_t(SDL_AudioStreamAvailable(stream)));
        int got = SDL_AudioStreamGet(stream, converted.data(), int(converted.size()));
        converted.resize(got > 0 ? size_t(got) : 0);
    }
    SDL_FreeAudioStream(stream);
    return converted;
}

bool PlaySdl(const SoundClip& clip, bool interrupt) {
    SdlHost& host = *g_host;
    SDL_AudioSpec format{};
    RunOnHostThread(host, [&] {
        if (OpenAudio(host))
            format = host.deviceFormat;
    });
    if (!format.freq)
        return RecordSound(clip, interrupt);
    // Converted here, so that a long clip does not hold up the screen.
    std::vector<uint8_t> converted = ConvertForDevice(clip, format);
    if (converted.empty())
        return false;
    bool played = false;
    RunOnHostThread(host, [&] {
        if (SDL_GetQueuedAudioSize(host.audio) > 0) {
            if (!interrupt)
                return;
            SDL_ClearQueuedAudio(host.audio);
        }
        played = SDL_QueueAudio(host.audio, converted.data(), Uint32(converted.size())) == 0;
    });
    return played;
}

bool SdlSoundPlaying() {
    SdlHost& host = *g_host;
    bool playing = false;
    bool recorded = false;
    RunOnHostThread(host, [&] {
        recorded = !host.audio;
        playing = host.audio && SDL_GetQueuedAudioSize(host.audio) > 0;
    });
    return recorded ? RecordedSoundPlaying() : playing;
}

void StopSdlSound() {
    SdlHost& host = *g_host;
    bool recorded = false;
    RunOnHostThread(host, [&] {
        recorded = !host.audio;
        if (host.audio)
            SDL_ClearQueuedAudio(host.audio);
    });
    if (recorded)
        StopRecordedSound();
}

// ------------------------------------------------------------ the table
bool StartSdl() {
    auto* host = new SdlHost;
    host->scale = ScaleFromEnvironment();
    std::promise<bool> opened;
    auto result = opened.get_future();
    host->thread = std::thread([host, &opened] { HostThread(*host, opened); });
    if (!result.get()) {
        host->thread.join();
        delete host;
        return false;
    }
    g_host = host;
    return true;
}

void StopSdl() {
    SdlHost* host = std::exchange(g_host, nullptr);
    {
        std::lock_guard lock(host->mutex);
        host->stopping = true;
        host->wakePending = false; // make sure this wake-up is pushed
        Wake(*host);
    }
    host->thread.join();
    delete host;
}

void PresentSdl(const RECT& changed) {
    SdlHost& host = *g_host;
    std::lock_guard lock(host.mutex);
    if (host.dirty) {
        host.dirtyRect.left = std::min(host.dirtyRect.left, changed.left);
        host.dirtyRect.top = std::min(host.dirtyRect.top, changed.top);
        host.dirtyRect.right = std::max(host.dirtyRect.right, changed.right);
        host.dirtyRect.bottom = std::max(host.dirtyRect.bottom, changed.bottom);
    } else {
        host.dirtyRect = changed;
        host.dirty = true;
    }
    Wake(host);
}

void FlushSdl() {
    RunOnHostThread(*g_host, [] {});
}

bool SaveShownSdl(const std::string& path) {
    SdlHost& host = *g_host;
    bool saved = false;
    RunOnHostThread(host, [&] {
        SDL_Surface* surface = SDL_GetWindowSurface(host.window);
        if (!surface)
            return;
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
        if (!rgb)
            return;
        std::vector<uint8_t> bytes(size_t(rgb->w) * rgb->h * 3);
        for (int y = 0; y < rgb->h; ++y)
            std::memcpy(&bytes[size_t(y) * rgb->w * 3],
                        static_cast<uint8_t*>(rgb->pixels) + ptrdiff_t(y) * rgb->pitch,
                        size_t(rgb->w) * 3);
        saved = imaging::WritePngRgb(path, bytes.data(), rgb->w, rgb->h);
        SDL_FreeSurface(rgb);
    });
    return saved;
}

} // namespace

// Queued, not waited for: the bus thread asks, and the host thread may be
// busy drawing.
void ShowSdlWindow(bool shown) {
    SdlHost& host = *g_host;
    std::lock_guard lock(host.mutex);
    host.tasks.emplace_back([&host, shown] {
        if (!shown) {
            SDL_HideWindow(host.window);
            return;
        }
        SDL_ShowWindow(host.window);
        SDL_RaiseWindow(host.window);
    });
    Wake(host);
}

void SetSdlIcon(int width, int height, const std::vector<uint32_t>& argb) {
    SdlHost& host = *g_host;
    std::lock_guard lock(host.mutex);
    host.tasks.emplace_back([&host, width, height, pixels = argb]() mutable {
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                               width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!icon)
            return;
        SDL_SetWindowIcon(host.window, icon);
        SDL_FreeSurface(icon);
    });
    Wake(host);
}

void ResizeSdlWindow(int width, int height) {
    if (!g_host)
        return;
    SdlHost& host = *g_host;
    RunOnHostThread(host, [&] { SDL_SetWindowSize(host.window, width, height); });
    // The size change is an event of its own; it is served before this.
    FlushSdl();
}

void UseNativeFramebuffer() {
    // The window surface straight from the video driver (shared memory on
    // X11): for a picture that changes in small areas this beats a texture
    // and a renderer, which on a software OpenGL costs milliseconds a frame.
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

namespace {

// Black around the picture, where the window's shape differs from the
// screen's.
void FillBars(SDL_Surface* target, const RECT& picture) {
    const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
    const int height = int(picture.bottom - picture.top);
    const SDL_Rect bars[4] = {
        {0, 0, target->w, int(picture.top)},
        {0, int(picture.bottom), target->w, target->h - int(picture.bottom)},
        {0, int(picture.top), int(picture.left), height},
        {int(picture.right), int(picture.top), target->w - int(picture.right), height},
    };
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0)
            SDL_FillRect(target, &bar, black);
}

// Draws `area` of the screen into the picture; returns the window pixels
// drawn.
SDL_Rect DrawPicture(SDL_Surface* target, const WindowFit& fit, const RECT& area) {
    const SDL_PixelFormat& format = *target->format;
    const PixelLayout layout{format.Rshift, format.Gshift, format.Bshift, format.Amask};
    auto* origin = static_cast<uint8_t*>(target->pixels) +
                   ptrdiff_t(fit.picture.top) * target->pitch + ptrdiff_t(fit.picture.left) * 4;
    RECT drawn;
    if (const int scale = fit.wholeScale) {
        ScaleScreen(area, scale, layout, origin, target->pitch);
        drawn = RECT{area.left * scale, area.top * scale, area.right * scale, area.bottom * scale};
    } else {
        drawn =
            StretchScreen(area, int(fit.picture.right - fit.picture.left),
                          int(fit.picture.bottom - fit.picture.top), layout, origin, target->pitch);
    }
    return SDL_Rect{int(fit.picture.left + drawn.left), int(fit.picture.top + drawn.top),
                    int(drawn.right - drawn.left), int(drawn.bottom - drawn.top)};
}

// The 32-bit surface to draw into: the window's own, or `staging` at its
// size.
SDL_Surface* DrawingSurface(SDL_Surface* surface, SDL_Surface** staging) {
    if (surface->format->BytesPerPixel == 4)
        return surface;
    if (*staging && ((*staging)->w != surface->w || (*staging)->h != surface->h)) {
        SDL_FreeSurface(*staging);
        *staging = nullptr;
    }
    if (!*staging)
        *staging =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
    return *staging;
}

} // namespace

void PresentToWindow(SDL_Window* window, const RECT& area, SDL_Surface** staging) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return;
    SDL_Surface* target = DrawingSurface(surface, staging);
    const WindowFit fit = FitScreen(surface->w, surface->h);
    if (!target || fit.picture.right <= fit.picture.left)
        return;
    const bool whole = area.left == 0 && area.top == 0 && area.right == kScreenWidth &&
                       area.bottom == kScreenHeight;
    if (whole)
        FillBars(target, fit.picture);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)
        return;
    SDL_Rect rect = DrawPicture(target, fit, area);
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    if (whole)
        rect = SDL_Rect{0, 0, surface->w, surface->h};
    if (target != surface)
        SDL_BlitSurface(target, &rect, surface, &rect);
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

namespace {

const Backend kSdlBackend = {
    .name = "sdl",
    .start = StartSdl,
    .stop = StopSdl,
    .present = PresentSdl,
    .flush = FlushSdl,
    .saveShown = SaveShownSdl,
    .playSound = PlaySdl,
    .soundPlaying = SdlSoundPlaying,
    .stopSound = StopSdlSound,
    .showWindow = ShowSdlWindow,
    .setIcon = SetSdlIcon,
};

} // namespace
} // namespace platform::host

// What the host core looks up when it loads this library.
extern "C" const platform::host::Backend* VantorSdlBackend() {
    return &platform::host::kSdlBackend;
}
