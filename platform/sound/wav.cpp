#include "sound/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace platform::sound {
namespace {

// Feedback sounds are short; anything this big is not one of them.
constexpr uint64_t kMaxFileBytes = 64u << 20;
constexpr unsigned kMinRate = 4000;
constexpr unsigned kMaxRate = 192000;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The tail of the sub-format GUID that WAVE_FORMAT_EXTENSIBLE files carry
// after the two bytes of the format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - at_; }
    bool Tag(const char (&tag)[5]) {
        if (Left() < 4 || std::memcmp(&bytes_[at_], tag, 4) != 0)
            return false;
        at_ += 4;
        return true;
    }
    std::optional<uint32_t> U32() {
        if (Left() < 4)
            return std::nullopt;
        uint32_t value = uint32_t(bytes_[at_]) | uint32_t(bytes_[at_ + 1]) << 8 |
                         uint32_t(bytes_[at_ + 2]) << 16 | uint32_t(bytes_[at_ + 3]) << 24;
        at_ += 4;
        return value;
    }
    std::optional<uint16_t> U16() {
        if (Left() < 2)
            return std::nullopt;
        uint16_t value = uint16_t(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    std::span<const uint8_t> Take(size_t count) {
        auto taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }
    void Skip(size_t count) { at_ += std::min(count, Left()); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

bool IsPcm(const Format& format, std::span<const uint8_t> chunk) {
    if (format.tag == kFormatPcm)
        return true;
    // cbSize (2), valid bits (2), channel mask (4), then the sub-format GUID.
    constexpr size_t kGuidAt = 16 + 2 + 2 + 4;
    if (format.tag != kFormatExtensible || chunk.size() < kGuidAt + 16)
        return false;
    auto guid = chunk.subspan(kGuidAt, 16);
    return guid[0] == kFormatPcm && guid[1] == 0 &&
           std::memcmp(guid.data() + 2, kGuidTail, sizeof kGuidTail) == 0;
}

std::optional<Format> ReadFormat(std::span<const uint8_t> chunk) {
    Reader in(chunk);
    Format format;
    auto tag = in.U16();
    auto channels = in.U16();
    auto rate = in.U32();
    auto byteRate = in.U32();
    auto blockAlign = in.U16();
    auto bits = in.U16();
    if (!tag || !channels || !rate || !byteRate || !blockAlign || !bits)
        return std::nullopt;
    format = Format{*tag, *channels, *rate, *blockAlign, *bits};
    if (!IsPcm(format, chunk))
        return std::nullopt;
    if (format.channels < 1 || format.channels > 2 || (format.bits != 8 && format.bits != 16) ||
        format.rate < kMinRate || format.rate > kMaxRate ||
        format.blockAlign != format.channels * format.bits / 8)
        return std::nullopt;
    return format;
}

} // namespace

WavResult DecodeWav(std::span<const uint8_t> bytes, host::SoundClip& clip) {
    Reader file(bytes);
    if (!file.Tag("RIFF"))
        return WavResult::Bad;
    auto riffSize = file.U32();
    // The RIFF length must be there in full; bytes after it are not the file's.
    if (!riffSize || *riffSize < 4 || *riffSize > file.Left() || !file.Tag("WAVE"))
        return WavResult::Bad;
    Reader body(bytes.subspan(12, *riffSize - 4));
    std::optional<Format> format;
    std::optional<std::span<const uint8_t>> data;
    while (body.Left() >= 8 && !data) {
        bool isFormat = body.Tag("fmt ");
        bool isData = !isFormat && body.Tag("data");
        if (!isFormat && !isData)
            body.Skip(4);
        uint32_t size = *body.U32();
        if (size > body.Left())
            return WavResult::Bad; // cut off
        std::span<const uint8_t> chunk = body.Take(size);
        body.Skip(size & 1); // chunks are padded to even lengths
        if (isFormat) {
            if (format || !(format = ReadFormat(chunk)))
                return WavResult::Bad;
        } else if (isData) {
            if (!format)
                return WavResult::Bad; // the samples cannot be read without it
            data = chunk;
        }
    }
    if (!format || !data)
        return WavResult::Bad;
    size_t whole = data->size() - data->size() % format->blockAlign;
    if (whole == 0)
        return WavResult::Bad;
    clip.rate = format->rate;
    clip.channels = format->channels;
    clip.bitsPerSample = format->bits;
    clip.samples.assign(data->begin(), data->begin() + ptrdiff_t(whole));
    return WavResult::Ok;
}

WavResult ReadWavFile(const std::string& path, host::SoundClip& clip) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? WavResult::Missing : WavResult::Bad;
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
        return WavResult::Bad;
    return DecodeWav(bytes, clip);
}

} // namespace platform::sound
