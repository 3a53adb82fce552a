#include "sound/wav.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::sound {
namespace {

// Feedback sounds are short; anything this big is not one of them.
constexpr uint64_t kMaxFileBytes = 64u << 20;
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 192000;

// SDL's audio calls, from the library mapped at the first sound: a start
// that plays none never loads SDL and the many libraries it needs.
struct SdlAudio {
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_RWFromConstMem) rwFromConstMem = nullptr;
    decltype(&SDL_LoadWAV_RW) loadWav = nullptr;
    decltype(&SDL_FreeWAV) freeWav = nullptr;
    decltype(&SDL_BuildAudioCVT) buildAudioCvt = nullptr;
    decltype(&SDL_ConvertAudio) convertAudio = nullptr;
    decltype(&SDL_GetError) getError = nullptr;
    std::string problem; // empty once every call is there
};

template <typename Call> void Find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
}

// Bytes after the RIFF length are not the file's; a file cut short plays
// the whole frames it holds.
SdlAudio LoadSdlAudio() {
    SdlAudio sdl;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        sdl.problem = std::string("SDL cannot be loaded: ") + (error ? error : "not found");
        return sdl;
    }
    Find(library, "SDL_SetHint", sdl.setHint);
    Find(library, "SDL_RWFromConstMem", sdl.rwFromConstMem);
    Find(library, "SDL_LoadWAV_RW", sdl.loadWav);
    Find(library, "SDL_FreeWAV", sdl.freeWav);
    Find(library, "SDL_BuildAudioCVT", sdl.buildAudioCvt);
    Find(library, "SDL_ConvertAudio", sdl.convertAudio);
    Find(library, "SDL_GetError", sdl.getError);
    if (!sdl.setHint || !sdl.rwFromConstMem || !sdl.loadWav || !sdl.freeWav || !sdl.buildAudioCvt ||
        !sdl.convertAudio || !sdl.getError) {
        sdl.problem = "SDL lacks its wave calls";
        return sdl;
    }
    sdl.setHint(SDL_HINT_WAVE_RIFF_CHUNK_SIZE, "force");
    sdl.setHint(SDL_HINT_WAVE_TRUNCATION, "dropframe");
    return sdl;
}

const SdlAudio& Sdl() {
    static const SdlAudio sdl = LoadSdlAudio();
    return sdl;
}

uint32_t Get32(const std::vector<uint8_t>& file, size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>& file, size_t at, uint64_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = uint8_t(value >> (8 * i));
}

uint16_t Get16(const std::vector<uint8_t>& file, size_t at) {
    return uint16_t(file[at] | file[at + 1] << 8);
}

// SDL sets aside as much memory as a chunk claims before it reads it, so a
// few bytes that claim gigabytes would get them: what lies past the RIFF
// length, and a chunk's header cut short, are left out, and the chunk that
// runs past the end is cut to what the file holds. `format` is where the
// format chunk's body starts (0: none whole).
std::vector<uint8_t> WithTrueLengths(std::span<const uint8_t> bytes, size_t* format) {
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    *format = 0;
    if (file.size() < 12)
        return file;
    file.resize(std::min<uint64_t>(uint64_t(Get32(file, 4)) + 8, file.size()));
    uint64_t at = 12;
    while (at < file.size()) {
        if (at + 8 > file.size()) {
            file.resize(at);
            break;
        }
        const uint64_t length = Get32(file, size_t(at) + 4);
        if (!*format && length >= 16 && at + 8 + length <= file.size() &&
            std::memcmp(&file[at], "fmt ", 4) == 0)
            *format = size_t(at) + 8;
        if (at + 8 + length > file.size()) {
            Put32(file, size_t(at) + 4, file.size() - at - 8);
            break;
        }
        at += 8 + length + (length & 1);
    }
    Put32(file, 4, file.size() - 8);
    return file;
}

// SDL reads samples of an uncompressed format by their size and count, not
// by the block size the file states: the two must agree, or it would read
// past the samples.
bool BlocksFitSamples(const std::vector<uint8_t>& file, size_t format) {
    if (!format)
        return true; // SDL refuses the file itself
    const uint16_t tag = Get16(file, format), channels = Get16(file, format + 2);
    const uint16_t blockAlign = Get16(file, format + 12), bits = Get16(file, format + 14);
    const bool uncompressed = tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE;
    return !uncompressed || blockAlign == channels * ((bits + 7) / 8);
}

struct Decoded {
    SDL_AudioSpec audio{};
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> samples{nullptr, Sdl().freeWav};
    Uint32 length = 0;
};

bool Load(std::span<const uint8_t> bytes, Decoded* decoded) {
    SDL_RWops* in = Sdl().rwFromConstMem(bytes.data(), int(bytes.size()));
    if (!in)
        return false;
    Uint8* samples = nullptr;
    if (!Sdl().loadWav(in, 1, &decoded->audio, &samples, &decoded->length))
        return false;
    decoded->samples.reset(samples);
    return true;
}

// The hosts play 8-bit unsigned and 16-bit signed little-endian samples;
// every other sample format SDL decodes to is converted to the latter.
bool ToClip(const Decoded& decoded, host::SoundClip& clip) {
    const SDL_AudioSpec& audio = decoded.audio;
    clip.rate = unsigned(audio.freq);
    clip.channels = audio.channels;
    const Uint8* samples = decoded.samples.get();
    if (audio.format == AUDIO_U8 || audio.format == AUDIO_S16LSB) {
        clip.bitsPerSample = SDL_AUDIO_BITSIZE(audio.format);
        clip.samples.assign(samples, samples + decoded.length);
        return true;
    }
    SDL_AudioCVT cvt;
    if (Sdl().buildAudioCvt(&cvt, audio.format, audio.channels, audio.freq, AUDIO_S16LSB,
                            audio.channels, audio.freq) < 0)
        return false;
    std::vector<uint8_t> buffer(size_t(decoded.length) * size_t(cvt.len_mult));
    std::memcpy(buffer.data(), samples, decoded.length);
    cvt.buf = buffer.data();
    cvt.len = int(decoded.length);
    if (Sdl().convertAudio(&cvt) != 0)
        return false;
    buffer.resize(size_t(cvt.len_cvt));
    clip.bitsPerSample = 16;
    clip.samples = std::move(buffer);
    return true;
}

WavResult Refuse(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return WavResult::Bad;
}

// The samples of the chunk named `tag` that follows the format chunk, in a
// file whose lengths WithTrueLengths has made true; empty when there is none.
std::span<const uint8_t> ChunkAfter(const std::vector<uint8_t>& file, size_t format,
                                    const char* tag) {
    const size_t formatLength = Get32(file, format - 4);
    size_t at = format + formatLength + (formatLength & 1);
    while (at + 8 <= file.size()) {
        const size_t length = Get32(file, at + 4);
        if (std::memcmp(&file[at], tag, 4) == 0)
            return {file.data() + at + 8, std::min(length, file.size() - at - 8)};
        at += 8 + length + (length & 1);
    }
    return {};
}

// Plain PCM of 8 or 16 bits, the hosts' own formats and what the shipped
// themes hold, is taken as it is, without SDL: a start plays a sound, and
// mapping SDL for it would cost that start more than anything else it does.
// False for every other file, which SDL reads as before.
bool ReadPlainPcm(const std::vector<uint8_t>& file, size_t format, host::SoundClip& clip) {
    if (!format || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0 || Get16(file, format) != 1)
        return false;
    const uint16_t channels = Get16(file, format + 2), bits = Get16(file, format + 14);
    if ((bits != 8 && bits != 16) || channels == 0 || channels > 255)
        return false;
    const std::span<const uint8_t> samples = ChunkAfter(file, format, "data");
    if (samples.empty())
        return false;
    clip.rate = Get32(file, format + 4);
    clip.channels = channels;
    clip.bitsPerSample = bits;
    clip.samples.assign(samples.begin(), samples.end());
    return true;
}

WavResult CheckClip(host::SoundClip& clip, std::string* why) {
    if (clip.rate < kMinRate || clip.rate > kMaxRate)
        return Refuse(why, "sample rate " + std::to_string(clip.rate) + " out of range");
    clip.samples.resize(clip.samples.size() - clip.samples.size() % clip.BytesPerFrame());
    if (clip.samples.empty())
        return Refuse(why, "no samples");
    return WavResult::Ok;
}

} // namespace

WavResult DecodeWav(std::span<const uint8_t> bytes, host::SoundClip& clip, std::string* why) {
    if (bytes.empty())
        return Refuse(why, "empty file");
    if (bytes.size() > kMaxFileBytes)
        return Refuse(why, "too large for a sound");
    size_t format = 0;
    const std::vector<uint8_t> file = WithTrueLengths(bytes, &format);
    if (!BlocksFitSamples(file, format))
        return Refuse(why, "block size not that of a sample frame");
    if (ReadPlainPcm(file, format, clip))
        return CheckClip(clip, why);
    if (!Sdl().problem.empty())
        return Refuse(why, Sdl().problem);
    Decoded decoded;
    if (!Load(file, &decoded))
        return Refuse(why, Sdl().getError());
    if (decoded.audio.freq < kMinRate || decoded.audio.freq > kMaxRate)
        return Refuse(why, "sample rate " + std::to_string(decoded.audio.freq) + " out of range");
    if (decoded.audio.channels == 0)
        return Refuse(why, "no channels");
    if (decoded.length == 0)
        return Refuse(why, "no samples");
    if (!ToClip(decoded, clip))
        return Refuse(why, std::string("cannot convert: ") + Sdl().getError());
    return CheckClip(clip, why);
}

WavResult ReadWavFile(const std::string& path, host::SoundClip& clip, std::string* why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = std::strerror(errno);
        return errno == ENOENT || errno == ENOTDIR ? WavResult::Missing : WavResult::Bad;
    }
    struct stat info;
    std::vector<uint8_t> bytes;
    bool readable =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= kMaxFileBytes;
    if (readable) {
        bytes.resize(size_t(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        bytes.resize(got);
    }
    close(fd);
    if (!readable)
        return Refuse(why, "not a regular file of at most 64 MB");
    return DecodeWav(bytes, clip, why);
}

} // namespace platform::sound
