// The program in a window on a real X server (an Xvfb of the test's own):
// the sdl host shows the desktop pixel for pixel as the headless host paints
// it, each pixel a block of scale x scale. Both runs reach the desktop the
// way a person brings a running Vantor forward: by starting it again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "png_samples.h"
#include "program.h"
#include "shots.h"
#include "temp_dir.h"
#include "virtual_display.h"

namespace {

constexpr int kScreenWidth = 240, kScreenHeight = 320;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Picture {
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
};

// Window pixels that do not show the screen pixel under them; -1 when the
// window is not the screen's size at `scale`.
int WrongPixels(const Picture& window, const Shot& screen, int scale) {
    if (window.width != kScreenWidth * scale || window.height != kScreenHeight * scale)
        return -1;
    int wrong = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const uint8_t* shown = &window.rgb[(size_t(y) * window.width + x) * 3];
            const uint8_t* painted =
                &screen.rgb[(size_t(y / scale) * kScreenWidth + x / scale) * 3];
            wrong += shown[0] != painted[0] || shown[1] != painted[1] || shown[2] != painted[2];
        }
    return wrong;
}

void SavePng(const std::string& path, const Picture& picture) {
    std::vector<uint8_t> png = samples::EncodeRgb(picture.rgb, picture.width, picture.height);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!VirtualDisplay::Installed())
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): the "
                            "window on an X server is not tested";
        m_display = std::make_unique<VirtualDisplay>(m_dir.file("xvfb.log"));
        ASSERT_TRUE(m_display->Running()) << m_display->Error() << "\n"
                                          << ReadText(m_dir.file("xvfb.log"));
    }

    // The program shows on the test's X server, through SDL's X11 driver.
    std::map<std::string, std::string> OnTheDisplay(const std::string& folder) const {
        auto places = PrivatePlaces(folder);
        places["DISPLAY"] = m_display->Name();
        places["WAYLAND_DISPLAY"] = "";
        places["SDL_VIDEODRIVER"] = "x11";
        places["SDL_AUDIODRIVER"] = "dummy";
        return places;
    }

    // Starts the program again with the first one's places: the first
    // shows its desktop, the second ends.
    static void BringForward(const std::map<std::string, std::string>& places,
                             const std::string& errors) {
        Program again({"--host=headless"}, errors, places);
        ASSERT_EQ(again.Wait(60), 0) << again.Errors();
    }

    // Waits until the window shows what the headless run's newest shot
    // holds, once there are more than `before`; the last look at the window,
    // with its number of wrong pixels, when that never comes.
    int WaitForTheSamePicture(const std::string& shots, size_t before, int scale, Picture& window) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        Shot newest;
        int wrong = -1;
        while (std::chrono::steady_clock::now() < until) {
            std::vector<std::string> names = ShotNames(shots);
            if (names.size() > before && names.back() != newest.name)
                newest = ReadShot(shots, names.back());
            if (!newest.rgb.empty() &&
                m_display->Capture("Vantor", window.rgb, window.width, window.height)) {
                wrong = WrongPixels(window, newest, scale);
                if (wrong == 0)
                    return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return wrong;
    }

    TempDir m_dir;
    std::unique_ptr<VirtualDisplay> m_display;
};

TEST_F(WindowTest, ShowsTheDesktopAsTheHeadlessHostPaintsIt) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        TempDir dir;
        const auto headlessPlaces = PrivatePlaces(dir.file("headless"));
        const auto windowPlaces = OnTheDisplay(dir.file("window"));
        Program headless({"--host=headless", "--screenshots=" + dir.file("headless/shots")},
                         dir.file("headless.txt"), headlessPlaces);
        Program window({"--host=sdl", "--scale=" + std::to_string(scale),
                        "--screenshots=" + dir.file("window/shots")},
                       dir.file("window.txt"), windowPlaces);
        // Each is up once it painted its first screen.
        ASSERT_TRUE(WaitForShots(dir.file("headless/shots"), 1)) << headless.Errors();
        ASSERT_TRUE(WaitForShots(dir.file("window/shots"), 1)) << window.Errors();
        const size_t home = ShotNames(dir.file("headless/shots")).size();
        BringForward(headlessPlaces, dir.file("headless-again.txt"));
        BringForward(windowPlaces, dir.file("window-again.txt"));

        Picture shown;
        int wrong = WaitForTheSamePicture(dir.file("headless/shots"), home, scale, shown);
        std::filesystem::create_directories("screenshots");
        const std::string saved =
            "screenshots/window-desktop-scale" + std::to_string(scale) + ".png";
        if (!shown.rgb.empty())
            SavePng(saved, shown);
        EXPECT_EQ(wrong, 0) << "the window (" << shown.width << " x " << shown.height
                            << ", saved as " << std::filesystem::absolute(saved).string()
                            << ") is not the headless desktop\n"
                            << window.Errors();
        EXPECT_EQ(window.Wait(0), -1) << "the window's program runs on: " << window.Errors();
        // Titled "Vantor", with the program's icon.
        EXPECT_EQ(m_display->IconSize("Vantor"), std::make_pair(32, 32));
    }
}

} // namespace
