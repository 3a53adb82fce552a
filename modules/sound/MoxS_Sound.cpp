#include "MoxS_Sound.h"

#include <cstring>

#include <platform/kernel.h>
#include <platform/sound.h>
#include <platform/wstr.h>

#include "CNbUnreadable.h"
#include "Mox_Module.h"

namespace {

constexpr DWORD kPlayFlags = SND_FILENAME | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC;

struct EventSound {
    long code;
    const WCHAR* file;
};

constexpr EventSound kEventSounds[] = {
    {MOX_EVENT_ENGINE_STARTED, u"start.wav"}, {MOX_EVENT_ENGINE_STOPPED, u"stop.wav"},
    {MOX_EVENT_PHONE_IN_RANGE, u"phone.wav"}, {MOX_EVENT_TAP, u"tap.wav"},
    {MOX_EVENT_TAP_CLOSE, u"tap_close.wav"},  {MOX_EVENT_TAP_OPEN, u"tap_open.wav"},
    {MOX_EVENT_TAP_LEFT, u"tap_left.wav"},    {MOX_EVENT_TAP_RIGHT, u"tap_right.wav"},
};

MoxS_Sound* g_pSound = nullptr;

} // namespace

MoxS_Sound::MoxS_Sound(Mox_Base* parent) : Mox_Application(parent) {
    SetIdentity("eSounds", "4.0.3.2-0", MOX_KIND_SERVICE);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    if (eSounds)
        return;
    eSounds = this;
    eSoundPlay(u"vantor.wav");
}

void MoxS_Sound::Event(long code, void* data, Mox_Base* sender) {
    for (const EventSound& sound : kEventSounds) {
        if (sound.code == code) {
            eSoundPlay(sound.file);
            return;
        }
    }
    if (code == MOX_EVENT_THEME_CHANGED) {
        eSoundPlay(u"theme.wav");
        ThemeSwitch(nullptr);
        return;
    }
    if (code == MOX_EVENT_CALL_STATE) {
        const char* state = static_cast<const char*>(data);
        eSoundPlay(state && std::strcmp(state, "VOICE") == 0 ? u"call.wav" : u"call_off.wav");
        return;
    }
    Mox_Application::Event(code, data, sender);
}

// Sounds are asked for from the link's threads too, while the theme manager
// may be switching the folder: the path is built from a whole copy of it.
// A path too long for the buffer is cut and so plays nothing.
void MoxS_Sound::eSoundPlay(const WCHAR* fileName) {
    WCHAR path[kPathLength + 1] = {};
    CopyThemePath(reinterpret_cast<WCHAR(&)[kPathLength]>(path));
    size_t used = wcslen(path);
    wcsncpy(path + used, fileName, kPathLength - used);
    path[kPathLength] = 0;
    SetLastError(ERROR_SUCCESS);
    if (PlaySoundW(path, nullptr, kPlayFlags))
        return;
    // A file that is there but does not play is named by the platform, with
    // the reason its decoder gives; another sound playing is no fault.
    if (GetLastError() == ERROR_FILE_NOT_FOUND)
        CNbUnreadable::Name(u"sound", path, u"missing or not readable");
}

MOX_PLUGIN(MoxS_Sound, g_pSound)
