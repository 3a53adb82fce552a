// Wave files written by the tests, byte by byte, with every field in reach
// so that a test can break the one it is about.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct WavFormat {
    uint16_t tag = 1; // PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t frames = 2205;
    bool extensible = false;
    bool listChunk = false;          // an odd-sized chunk before the samples
    uint16_t blockAlign = 0;         // 0: a frame's bytes
    std::vector<uint8_t> fmtExtra{}; // after the bits, cbSize included (compressed formats)
    std::vector<uint8_t> data{};     // the samples; empty: `frames` frames of made-up bytes
};

// Low byte first, as RIFF wants; bits above the sixteenth are dropped.
inline void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

inline void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

inline std::vector<uint8_t> MakeWav(const WavFormat& format) {
    const uint16_t blockAlign =
        format.blockAlign ? format.blockAlign : uint16_t(format.channels * format.bits / 8);
    std::vector<uint8_t> body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    Put32(body, format.extensible ? 40 : uint32_t(16 + format.fmtExtra.size()));
    Put16(body, format.extensible ? 0xFFFE : format.tag);
    Put16(body, format.channels);
    Put32(body, format.rate);
    Put32(body, format.rate * blockAlign);
    Put16(body, blockAlign);
    Put16(body, format.bits);
    body.insert(body.end(), format.fmtExtra.begin(), format.fmtExtra.end());
    if (format.extensible) {
        Put16(body, 22);
        Put16(body, format.bits);
        Put32(body, format.channels == 2 ? 3 : 4);
        const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        body.insert(body.end(), pcm, pcm + 16);
    }
    if (format.listChunk) {
        PutTag(body, "LIST");
        Put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0}); // three bytes and the pad
    }
    PutTag(body, "data");
    if (format.data.empty()) {
        Put32(body, format.frames * blockAlign);
        for (uint32_t i = 0; i < format.frames * blockAlign; ++i)
            body.push_back(uint8_t(i * 7));
    } else {
        Put32(body, uint32_t(format.data.size()));
        body.insert(body.end(), format.data.begin(), format.data.end());
        if (format.data.size() & 1)
            body.push_back(0);
    }
    std::vector<uint8_t> file;
    PutTag(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    for (uint8_t byte : body)
        file.push_back(byte);
    return file;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
