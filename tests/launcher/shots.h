// The screenshots that a run of the program writes with --screenshots: the
// numbered series (0001.png, 0002.png, ...) beside any named ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Shot {
    std::string name;
    std::vector<uint8_t> rgb; // 8-bit R, G, B, rows top-down
};

// The names of the numbered shots in `folder` (or, with `numbered` false,
// of the other files), in order; none when there is no such folder yet.
std::vector<std::string> ShotNames(const std::string& folder, bool numbered = true);

// The named file's pixels; fails the test when it is no 240 x 320 PNG.
Shot ReadShot(const std::string& folder, const std::string& name);
// The numbered shots in `folder`, in order, each read as ReadShot does.
std::vector<Shot> Series(const std::string& folder);

// Waits (two minutes at most) until `folder` holds `count` numbered shots.
bool WaitForShots(const std::string& folder, size_t count);
