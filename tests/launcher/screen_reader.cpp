#include "screen_reader.h"

#include <cstdlib>

#include <platform/controls.h>
#include <platform/gdi.h>
#include <platform/test/host.h>
#include <platform/test/user.h>
#include <platform/user.h>

#include "CNbImage.h"

namespace {

// The share of a picture that must show for it to count as shown: the
// rest allows for the edges that blend into what lies below.
constexpr double kWhole = 0.9;
constexpr int kTextLength = 128;

std::u16string Handheld(const std::string& path) {
    std::u16string out;
    for (unsigned char c : path)
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

uint16_t To565(COLORREF c) {
    return uint16_t(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
}

// Equal as the 16-bit screen stores them, give or take a step of a channel.
bool Near565(uint16_t a, uint16_t b) {
    return std::abs((a >> 11) - (b >> 11)) <= 1 &&
           std::abs(((a >> 5) & 0x3F) - ((b >> 5) & 0x3F)) <= 1 &&
           std::abs((a & 0x1F) - (b & 0x1F)) <= 1;
}

bool Inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

ScreenReader::ScreenReader(std::string themeFolder) : m_themeFolder(std::move(themeFolder)) {
}

const ScreenReader::Picture& ScreenReader::Load(const std::string& name) const {
    auto found = m_pictures.find(name);
    if (found != m_pictures.end())
        return found->second;
    Picture& picture = m_pictures[name];
    HDC dc = CreateCompatibleDC(nullptr);
    CNbImage image;
    std::u16string path = Handheld(m_themeFolder + "/" + name + ".png");
    if (image.Load(dc, path.c_str())) {
        picture.width = int(image.GetWidth());
        picture.height = int(image.GetHeight());
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(To565(image.GetPixel(x, y)));
    }
    DeleteDC(dc);
    return picture;
}

double ScreenReader::PictureShare(const std::string& name, int x, int y,
                                  const RECT& covered) const {
    const Picture& picture = Load(name);
    if (picture.pixels.empty())
        return 0;
    const uint16_t key = picture.pixels[0];
    int opaque = 0, shown = 0;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const uint16_t colour = picture.pixels[size_t(py * picture.width + px)];
            if (colour == key || Inside(covered, x + px, y + py))
                continue;
            ++opaque;
            shown += Near565(colour, platform::test::ScreenPixel565(x + px, y + py));
        }
    return opaque ? double(shown) / opaque : 0;
}

std::string ScreenReader::PictureAt(const std::vector<std::string>& candidates, int x, int y,
                                    const RECT& covered) const {
    std::string best;
    double bestShare = kWhole;
    for (const std::string& name : candidates) {
        double share = PictureShare(name, x, y, covered);
        if (share >= bestShare)
            best = name, bestShare = share;
    }
    return best;
}

std::vector<std::vector<std::u16string>> ScreenReader::ListRows(const std::u16string& title, int id,
                                                                int columns) {
    std::vector<std::vector<std::u16string>> rows;
    HWND window = platform::test::FindWindowTitled(title);
    HWND list = window ? GetDlgItem(window, id) : nullptr;
    if (!list)
        return rows;
    LRESULT count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::vector<std::u16string> texts;
        for (int column = 0; column < columns; ++column) {
            WCHAR text[kTextLength] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = kTextLength;
            SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
            texts.emplace_back(text);
        }
        rows.push_back(std::move(texts));
    }
    return rows;
}
