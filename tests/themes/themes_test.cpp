// The shipped theme folders in the built application folder: every picture
// and sound the shell looks for is there under its exact name, opaque PNG
// that the platform's decoder reads at the size its place on the screen
// needs (overlays with a top-left colour that leaves parts see-through),
// and short 16-bit mono PCM sounds. The screens put together from them, as
// the shell draws them, land in screenshots/ of the build's tests folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <platform/gdi.h>
#include <simphone/Responder.h>

#include "CNbImage.h"
#include "imaging/png_write.h"

namespace {

namespace fs = std::filesystem;

const fs::path kThemes = VANTOR_THEMES_DIR;

// The themes that ship, as themes/themes.list names them.
std::vector<std::string> ShippedThemes() {
    std::vector<std::string> names;
    std::string list = VANTOR_THEMES;
    for (size_t start = 0; start <= list.size();) {
        size_t end = std::min(list.find(',', start), list.size());
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

enum class Fit {
    Exact,  // drawn to fill its area: a background or a button at its hit rectangle
    AtMost, // drawn at the left-top of an area it must stay inside
};

struct Picture {
    std::string file;
    int width, height;
    Fit fit;
    bool keyed; // drawn with its top-left colour transparent
};

// Every picture of a theme. Phone screen areas run from the picture's place
// to the right and bottom of the area it is repainted in.
const std::vector<Picture> kThemePictures = {
    {"background.png", 240, 320, Fit::Exact, false},
    {"desktop.png", 240, 320, Fit::Exact, true},
    {"command.png", 240, 320, Fit::AtMost, false},
    {"topmenu.png", 240, 320, Fit::AtMost, false},
    {"emenu.png", 240, 240, Fit::Exact, true},
    {"bkapp.png", 240, 240, Fit::Exact, false},
    {"eFinder_bt.png", 27, 27, Fit::Exact, true},
    {"Phonebook_bt.png", 28, 27, Fit::Exact, true},
    {"Messages_bt.png", 23, 27, Fit::Exact, true},
    {"Heart_bt.png", 25, 27, Fit::Exact, true},
    {"phone_bk.png", 240, 240, Fit::Exact, true},
    {"signal_0.png", 60, 129, Fit::AtMost, true},
    {"signal_10.png", 60, 129, Fit::AtMost, true},
    {"signal_50.png", 60, 129, Fit::AtMost, true},
    {"signal_75.png", 60, 129, Fit::AtMost, true},
    {"signal_100.png", 60, 129, Fit::AtMost, true},
    {"batt_0.png", 110, 130, Fit::AtMost, true},
    {"batt_10.png", 110, 130, Fit::AtMost, true},
    {"batt_50.png", 110, 130, Fit::AtMost, true},
    {"batt_100.png", 110, 130, Fit::AtMost, true},
    {"batt_150.png", 110, 130, Fit::AtMost, true},
    {"batt_200.png", 110, 130, Fit::AtMost, true},
    // between the signal and battery areas, x 104 to 130
    {"sms_disable.png", 26, 80, Fit::AtMost, true},
    {"sms_enable.png", 26, 80, Fit::AtMost, true},
    {"phone_normal.png", 65, 75, Fit::AtMost, true},
    {"phone_incoming.png", 65, 75, Fit::AtMost, true},
    {"operator.png", 145, 80, Fit::AtMost, true},
    {"I WIND.png", 145, 80, Fit::AtMost, true},
    {"Vantor Net.png", 145, 80, Fit::AtMost, true},
    {"phonebookview_bk.png", 240, 240, Fit::Exact, true},
    {"num.png", 240, 240, Fit::Exact, true},
};

const std::vector<std::string> kSounds = {
    "vantor.wav",   "start.wav", "stop.wav",      "phone.wav",    "theme.wav",    "call.wav",
    "call_off.wav", "tap.wav",   "tap_close.wav", "tap_open.wav", "tap_left.wav", "tap_right.wav"};

// Every application screen the shell ships, by object name.
const std::vector<std::string> kApplications = {"Phone",    "Phonebook",     "PhonebookView",
                                                "EventLog", "PluginList",    "ThemeManager",
                                                "eNum",     "POutlookImport"};

// The large preview is drawn at (40, 110) and must stay in the menu's middle
// tap area (up to 190, 200); the small ones at (14, 25) and (197, 26), above
// it and inside the screen.
const Picture kPreview = {"", 151, 91, Fit::AtMost, true};
const Picture kMiniPreview = {"", 43, 84, Fit::AtMost, true};

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t Little16(const uint8_t* p) {
    return uint16_t(p[1] << 8 | p[0]);
}

// Empty when the PNG has neither an alpha channel nor a transparency chunk.
std::string AlphaIn(const std::vector<uint8_t>& png) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 33 || std::memcmp(png.data(), kSignature, 8) != 0)
        return "not a PNG file";
    const uint8_t colourType = png[25];
    if (colourType == 4 || colourType == 6)
        return "an alpha channel";
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = Big32(&png[at]);
        if (std::memcmp(&png[at + 4], "tRNS", 4) == 0)
            return "a transparency chunk";
        at += 12 + size_t(length);
    }
    return "";
}

std::u16string Handheld(const fs::path& path) {
    std::u16string out;
    for (unsigned char c : path.string())
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

// A 16-bit memory DC, the depth the shell decodes its pictures at.
class ScreenDC {
public:
    ScreenDC() : m_dc(CreateCompatibleDC(nullptr)) {
        m_bitmap = CreateCompatibleBitmap(nullptr, 240, 320);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~ScreenDC() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

void CheckPicture(const fs::path& folder, const Picture& picture) {
    SCOPED_TRACE(folder.filename().string() + "/" + picture.file);
    const fs::path path = folder / picture.file;
    ASSERT_TRUE(fs::is_regular_file(path)) << "missing";
    EXPECT_EQ(AlphaIn(ReadFile(path)), "") << "the picture must be opaque";

    ScreenDC dc;
    CNbImage image;
    const std::u16string handheld = Handheld(path);
    ASSERT_EQ(image.Load(dc, reinterpret_cast<const WCHAR*>(handheld.c_str())), 1)
        << "does not decode";
    const int width = int(image.GetWidth()), height = int(image.GetHeight());
    if (picture.fit == Fit::Exact) {
        EXPECT_EQ(width, picture.width);
        EXPECT_EQ(height, picture.height);
    } else {
        EXPECT_GT(width, 0);
        EXPECT_LE(width, picture.width);
        EXPECT_GT(height, 0);
        EXPECT_LE(height, picture.height);
    }
    if (!picture.keyed)
        return;
    // Something shows through and something is drawn.
    const COLORREF key = image.GetPixel(0, 0);
    bool clear = false, drawn = false;
    for (int y = 0; y < height && !(clear && drawn); ++y)
        for (int x = 0; x < width; ++x)
            if (x || y)
                (image.GetPixel(x, y) == key ? clear : drawn) = true;
    EXPECT_TRUE(clear) << "no pixel has the top-left colour";
    EXPECT_TRUE(drawn) << "every pixel has the top-left colour";
}

void CheckSound(const fs::path& path) {
    SCOPED_TRACE(path.parent_path().filename().string() + "/" + path.filename().string());
    ASSERT_TRUE(fs::is_regular_file(path)) << "missing";
    const std::vector<uint8_t> wav = ReadFile(path);
    ASSERT_GE(wav.size(), 44u);
    ASSERT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    ASSERT_EQ(std::memcmp(wav.data() + 8, "WAVE", 4), 0);
    EXPECT_EQ(Little32(&wav[4]), wav.size() - 8);
    bool format = false;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t length = Little32(&wav[at + 4]);
        ASSERT_LE(at + 8 + length, wav.size()) << "a chunk runs past the end";
        const uint8_t* body = &wav[at + 8];
        if (std::memcmp(&wav[at], "fmt ", 4) == 0) {
            ASSERT_GE(length, 16u);
            EXPECT_EQ(Little16(body), 1) << "not PCM";
            EXPECT_EQ(Little16(body + 2), 1) << "not mono";
            rate = Little32(body + 4);
            EXPECT_TRUE(rate == 22050 || rate == 44100) << rate;
            EXPECT_EQ(Little16(body + 14), 16) << "not 16-bit";
            format = true;
        } else if (std::memcmp(&wav[at], "data", 4) == 0) {
            ASSERT_TRUE(format) << "data before its format";
            ASSERT_GT(length, 4u);
            const double seconds = double(length) / 2 / rate;
            EXPECT_GE(seconds, 0.05);
            EXPECT_LE(seconds, 0.6);
            // Starting and ending near silence, the sound does not click.
            const auto first = int16_t(Little16(body));
            const auto last = int16_t(Little16(body + length - 2));
            EXPECT_LT(std::abs(first), 600);
            EXPECT_LT(std::abs(last), 600);
            return;
        }
        at += 8 + length + (length & 1);
    }
    ADD_FAILURE() << "no data chunk";
}

// The operator name the simulated phone reports, as the shell reads it.
std::string SimulatedOperator() {
    simphone::Responder phone;
    phone.Receive("ATE0\r", 0);
    phone.Receive("AT+COPS?\r", 0);
    const std::string reply = phone.TakeOutput(0);
    const size_t open = reply.find("+COPS: 0,0,\"");
    if (open == std::string::npos)
        return "";
    const size_t start = open + 12;
    return reply.substr(start, reply.find('"', start) - start);
}

class ThemeFolder : public testing::TestWithParam<std::string> {};

TEST_P(ThemeFolder, HasEveryPictureAtItsSize) {
    for (const Picture& picture : kThemePictures)
        CheckPicture(kThemes / GetParam(), picture);
}

TEST_P(ThemeFolder, HasALogoForTheOperatorTheSimulatedPhoneReports) {
    const std::string name = SimulatedOperator();
    ASSERT_FALSE(name.empty());
    CheckPicture(kThemes / GetParam(), {name + ".png", 145, 80, Fit::AtMost, true});
}

TEST_P(ThemeFolder, HasEverySound) {
    for (const std::string& sound : kSounds)
        CheckSound(kThemes / GetParam() / sound);
}

TEST(AppFolder, HasBothPreviewsOfEveryApplicationScreen) {
    for (const std::string& name : kApplications) {
        Picture large = kPreview, small = kMiniPreview;
        large.file = name + ".png";
        small.file = name + "-mini.png";
        CheckPicture(kThemes / "App", large);
        CheckPicture(kThemes / "App", small);
    }
}

std::string Folded(std::string name) {
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

TEST(ThemesFolder, FolderNamesDifferWhateverTheirCase) {
    std::set<std::string> folded;
    for (const auto& entry : fs::directory_iterator(kThemes)) {
        if (!entry.is_directory())
            continue; // the demo's address book lies beside the folders
        EXPECT_TRUE(folded.insert(Folded(entry.path().filename().string())).second) << entry.path();
    }
    std::set<std::string> shipped{"app"};
    for (const std::string& name : ShippedThemes())
        shipped.insert(Folded(name));
    EXPECT_EQ(folded, shipped);
}

// The top bar paints the strip above y 23 and the desktop's overlay leaves
// it alone, so the theme's background shows behind the bar's title and icons.
TEST(DesktopOverlay, LeavesTheTopStripToTheTopBar) {
    for (const std::string& theme : ShippedThemes()) {
        SCOPED_TRACE(theme);
        ScreenDC dc;
        CNbImage overlay;
        const std::u16string path = Handheld(kThemes / theme / "desktop.png");
        ASSERT_EQ(overlay.Load(dc, reinterpret_cast<const WCHAR*>(path.c_str())), 1);
        const COLORREF key = overlay.GetPixel(0, 0);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 240; ++x)
                ASSERT_EQ(overlay.GetPixel(x, y), key) << x << ", " << y;
    }
}

struct Layer {
    std::string file; // in the theme folder; "../App/..." for a preview
    int x, y;
    bool keyed;
};

struct Scene {
    std::string name;
    int width, height;
    std::vector<Layer> layers;
};

// Screens as the desktop and the application screens paint them, in their
// order and at their places.
const std::vector<Scene> kScenes = {
    {"desktop",
     240,
     320,
     {{"background.png", 0, 0, false},
      {"desktop.png", 0, 0, true},
      {"eFinder_bt.png", 14, 284, true},
      {"Phonebook_bt.png", 52, 284, true},
      {"Messages_bt.png", 166, 284, true},
      {"Heart_bt.png", 202, 284, true}}},
    {"phone",
     240,
     240,
     {{"bkapp.png", 0, 0, false},
      {"phone_bk.png", 0, 0, true},
      {"batt_50.png", 130, 0, true},
      {"signal_75.png", 15, 1, true},
      {"sms_disable.png", 104, 50, true},
      {"phone_incoming.png", 15, 145, true},
      {"I TIM.png", 85, 140, true}}},
    {"menu",
     240,
     240,
     {{"bkapp.png", 0, 0, false},
      {"emenu.png", 0, 0, true},
      {"../App/EventLog-mini.png", 14, 25, true},
      {"../App/PluginList-mini.png", 197, 26, true},
      {"../App/Phone.png", 40, 110, true}}},
    {"num", 240, 240, {{"bkapp.png", 0, 0, false}, {"num.png", 0, 0, true}}},
    {"contact", 240, 240, {{"bkapp.png", 0, 0, false}, {"phonebookview_bk.png", 0, 0, true}}},
};

// Every layer drawn, and where it was drawn the screen shows its own
// colour at its centre; no pixel of the key colour is left on the screen.
TEST_P(ThemeFolder, ScreensComposeAsTheShellDrawsThem) {
    const COLORREF magenta =
        platform::imaging::ColorFrom565(platform::imaging::ColorTo565(255, 0, 255));
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        ScreenDC dc;
        CNbImage image;
        for (const Layer& layer : scene.layers) {
            const std::u16string path = Handheld(kThemes / GetParam() / layer.file);
            ASSERT_EQ(image.Load(dc, reinterpret_cast<const WCHAR*>(path.c_str())), 1)
                << layer.file;
            if (layer.keyed)
                image.DrawTransparent(dc, layer.x, layer.y, -1, -1, CNbImage::kTopLeftKey);
            else
                image.Draw(dc, layer.x, layer.y, -1, -1);
            const int cx = int(image.GetWidth()) / 2, cy = int(image.GetHeight()) / 2;
            if (image.GetPixel(cx, cy) != image.GetPixel(0, 0)) {
                EXPECT_EQ(GetPixel(dc, layer.x + cx, layer.y + cy), image.GetPixel(cx, cy))
                    << layer.file;
            }
        }
        std::vector<uint8_t> rgb;
        int leaks = 0;
        for (int y = 0; y < scene.height; ++y)
            for (int x = 0; x < scene.width; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                leaks += c == magenta;
                rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
            }
        EXPECT_EQ(leaks, 0) << "pixels of the key colour show";
        fs::create_directories("screenshots");
        const std::string shot = "screenshots/themes_" + GetParam() + "_" + scene.name + ".png";
        EXPECT_TRUE(platform::imaging::WritePngRgb(shot, rgb.data(), scene.width, scene.height));
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ThemeFolder, testing::ValuesIn(ShippedThemes()));

} // namespace
