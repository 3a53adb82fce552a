// Sound playback: wave files, played asynchronously through the host.
#pragma once

#include "platform/types.h"

#define SND_SYNC 0x00000000
#define SND_ASYNC 0x00000001
#define SND_NODEFAULT 0x00000002
#define SND_MEMORY 0x00000004
#define SND_LOOP 0x00000008
#define SND_NOSTOP 0x00000010
#define SND_NOWAIT 0x00002000
#define SND_ALIAS 0x00010000
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004

// Plays the PCM wave file `sound` (8 or 16 bits, mono or stereo). With
// SND_ASYNC it returns at once, else when the sound has ended. A sound
// asked for while another plays is skipped with SND_NOWAIT (or
// SND_NOSTOP) and cuts the other one off without. A null `sound` stops
// what plays. There is no default sound: a missing or unreadable file plays
// nothing. FALSE (last error set) when nothing was played. Sounds from
// memory, resources and aliases, and looping, are not available.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
