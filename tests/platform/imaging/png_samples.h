// PNG files written by the tests themselves with libspng's encoder, with
// the pixels a decoder must produce from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace samples {

struct Rgba {
    uint8_t r, g, b, a;
};

struct Sample {
    std::string name;
    std::vector<uint8_t> png;
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels; // what the image shows, row by row
};

// colourType and bitDepth as in the PNG header; interlaced: Adam7.
// withTrns adds a tRNS chunk (palette alphas, or one grey/RGB key colour).
Sample Make(int colourType, int bitDepth, bool withTrns, bool interlaced, int width = 13,
            int height = 7);

// Every colour type and bit depth PNG knows, with and without tRNS where
// it applies, and interlaced variants.
std::vector<Sample> All();

// An 8-bit RGB PNG of the given pixels (rows top-down, 3 bytes a pixel).
std::vector<uint8_t> EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height,
                               bool interlaced = false);

// The chunk at byte offset `offset` gets its CRC computed again (after a
// test changed its bytes).
void FixCrc(std::vector<uint8_t>& png, size_t chunkOffset);

// Composites a pixel over `background` as the decoder does: rounded.
uint32_t Flatten(Rgba p, uint8_t bgR = 255, uint8_t bgG = 255, uint8_t bgB = 255);

} // namespace samples

namespace samples {

// Reads a PNG file as 8-bit RGB; false when it cannot.
bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);

} // namespace samples
