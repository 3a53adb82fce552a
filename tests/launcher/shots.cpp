#include "shots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "png_samples.h"

namespace {

// Four digits or more, then ".png".
bool Numbered(const std::string& name) {
    const size_t digits = name.size() >= 4 ? name.size() - 4 : 0;
    return digits >= 4 && name.compare(digits, 4, ".png") == 0 &&
           std::all_of(name.begin(), name.begin() + ptrdiff_t(digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::vector<std::string> ShotNames(const std::string& folder, bool numbered) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (Numbered(name) == numbered)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Shot ReadShot(const std::string& folder, const std::string& name) {
    Shot shot{name, {}};
    int width = 0, height = 0;
    EXPECT_TRUE(samples::ReadPngRgb(folder + "/" + name, shot.rgb, width, height)) << name;
    EXPECT_EQ(width, 240) << name;
    EXPECT_EQ(height, 320) << name;
    return shot;
}

std::vector<Shot> Series(const std::string& folder) {
    std::vector<Shot> shots;
    for (const std::string& name : ShotNames(folder))
        shots.push_back(ReadShot(folder, name));
    return shots;
}

bool WaitForShots(const std::string& folder, size_t count) {
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (ShotNames(folder).size() < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}
