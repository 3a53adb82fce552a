// The program in a window on a real X server (an Xvfb of the test's own):
// the sdl host shows the desktop pixel for pixel as the headless host paints
// it, each pixel a block of scale x scale. Both runs reach the desktop the
// way a person brings a running Vantor forward: by starting it again. A
// window resized as a window manager does shows the screen fitted to it,
// and a click lands where it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fitted_picture.h"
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

    // Waits until the newest of the program's own shots is `wanted` and the
    // window, `width` x `height`, shows it fitted into `picture`; the last
    // look when that never comes (wrong is -1 when the size never was).
    FitJudgement WaitForFittedPicture(const std::string& shots, int width, int height,
                                      const RECT& picture,
                                      const std::function<bool(const Shot&)>& wanted,
                                      Picture& window) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        FitJudgement judged{-1, 0};
        while (std::chrono::steady_clock::now() < until) {
            std::vector<std::string> names = ShotNames(shots);
            if (!names.empty()) {
                Shot newest = ReadShot(shots, names.back());
                if (wanted(newest) &&
                    m_display->Capture("Vantor", window.rgb, window.width, window.height) &&
                    window.width == width && window.height == height) {
                    judged = JudgeFittedPicture(window.rgb, width, height, picture, newest.rgb);
                    if (judged.wrong == 0)
                        return judged;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return judged;
    }

    TempDir m_dir;
    std::unique_ptr<VirtualDisplay> m_display;
};

// Screen pixels in `area` where two shots differ.
int Changed(const Shot& a, const Shot& b, const RECT& area) {
    int changed = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x) {
            const size_t i = (size_t(y) * kScreenWidth + size_t(x)) * 3;
            changed += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] ||
                       a.rgb[i + 2] != b.rgb[i + 2];
        }
    return changed;
}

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

// Without --scale the window suits the display: on Xvfb's 1024 x 768, 2
// is the largest scale whose 640 rows fit in 85 % of its height. Resized to
// 700 x 600 the screen is 450 x 600 between bars (a scale of 1.875), and a
// click on the desktop's close box there closes it.
TEST_F(WindowTest, TheWindowSuitsTheDisplayAndFitsTheScreenWhenResized) {
    TempDir dir;
    auto places = OnTheDisplay(dir.file("window"));
    places["VANTOR_SCALE"] = "";
    const std::string shots = dir.file("window/shots");
    Program window({"--host=sdl", "--screenshots=" + shots}, dir.file("window.txt"), places);
    ASSERT_TRUE(WaitForShots(shots, 1)) << window.Errors();
    const std::string home = ShotNames(shots).back();
    BringForward(places, dir.file("again.txt"));
    auto desktop = [&](const Shot& shot) { return shot.name > home; };
    Picture shown;
    FitJudgement judged = WaitForFittedPicture(shots, 480, 640, {0, 0, 480, 640}, desktop, shown);
    ASSERT_EQ(judged.wrong, 0) << "the window is " << shown.width << " x " << shown.height << "\n"
                               << window.Errors();

    ASSERT_TRUE(m_display->Resize("Vantor", 700, 600));
    const RECT picture{125, 0, 575, 600};
    judged = WaitForFittedPicture(shots, 700, 600, picture, desktop, shown);
    std::filesystem::create_directories("screenshots");
    SavePng("screenshots/window-resized-700x600.png", shown);
    EXPECT_EQ(judged.wrong, 0) << "the window (" << shown.width << " x " << shown.height
                               << ", saved in screenshots/window-resized-700x600.png) is not "
                                  "the screen fitted to it\n"
                               << window.Errors();
    EXPECT_GT(judged.blended, 0);

    // The close box's middle, (227, 13) on the screen, is window pixel
    // (125 + 227.5 * 450 / 240, 13.5 * 600 / 320).
    const Shot shownDesktop = ReadShot(shots, ShotNames(shots).back());
    ASSERT_TRUE(m_display->Click("Vantor", 551, 25));
    auto closed = [&](const Shot& shot) {
        return Changed(shownDesktop, shot, {0, 26, kScreenWidth, kScreenHeight}) > 20000;
    };
    judged = WaitForFittedPicture(shots, 700, 600, picture, closed, shown);
    SavePng("screenshots/window-resized-after-click.png", shown);
    EXPECT_EQ(judged.wrong, 0) << "the click did not close the desktop, or the home screen is not "
                                  "fitted to the window "
                                  "(screenshots/window-resized-after-click.png)\n"
                               << window.Errors();
}

} // namespace
