// Wave files written by the tests, byte by byte, with every field in reach
// so that a test can break the one it is about.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct WavSpec {
    uint16_t tag = 1; // PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t frames = 2205;
    bool extensible = false;
    bool listChunk = false; // an odd-sized chunk before the samples
};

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

inline std::vector<uint8_t> MakeWav(const WavSpec& spec) {
    const uint16_t blockAlign = uint16_t(spec.channels * spec.bits / 8);
    std::vector<uint8_t> body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    Put32(body, spec.extensible ? 40 : 16);
    Put16(body, spec.extensible ? 0xFFFE : spec.tag);
    Put16(body, spec.channels);
    Put32(body, spec.rate);
    Put32(body, spec.rate * blockAlign);
    Put16(body, blockAlign);
    Put16(body, spec.bits);
    if (spec.extensible) {
        Put16(body, 22);
        Put16(body, spec.bits);
        Put32(body, spec.channels == 2 ? 3 : 4);
        const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        body.insert(body.end(), pcm, pcm + 16);
    }
    if (spec.listChunk) {
        PutTag(body, "LIST");
        Put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0}); // three bytes and the pad
    }
    PutTag(body, "data");
    Put32(body, spec.frames * blockAlign);
    for (uint32_t i = 0; i < spec.frames * blockAlign; ++i)
        body.push_back(uint8_t(i * 7));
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
