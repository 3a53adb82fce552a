#include "MoxA_Phone.h"

#include <cstring>
#include <string>

#include <platform/gdi.h>
#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

constexpr COLORREF kTopLeftKey = RGB(192, 192, 192);
constexpr int kSmsX = 104;
constexpr int kSmsY = 50;
// The SMS picture sits in the gap between the signal and battery pictures.
constexpr RECT kSmsArea{75, 0, 130, 130};
constexpr int kBroadcastFontHeight = 22;
constexpr char kDefaultOperator[] = "operator";

// The operator text is the phone's, not ours: it names a picture only when
// it cannot leave the theme folder or pick a hidden file, that is when it is
// made of letters (ASCII or Latin-1, as the text is widened), digits,
// spaces, dashes and underscores.
bool IsPictureName(const char* name) {
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        const bool latin1Letter = byte >= 0xC0 && byte != 0xD7 && byte != 0xF7;
        const bool ascii = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == ' ' || byte == '-' ||
                           byte == '_';
        if (!ascii && !latin1Letter)
            return false;
    }
    return true;
}

MoxA_Phone* g_pPhone = nullptr;

} // namespace

MoxA_Phone::MoxA_Phone(Mox_Base* parent)
    : Mox_Application(parent), m_nSignal(0), m_nBattery(0), m_nBatteryStatus(0),
      m_nCallState(0), m_rcSignal{15, 1, 75, 130}, m_rcBattery{130, 0, 240, 130},
      m_rcStatus{15, 145, 80, 220}, m_rcOperator{85, 140, 230, 220},
      m_rcBroadcast{95, 190, 225, 220}, m_szPhoneBkPath{}, m_szOperator{}, m_szBroadcast{} {
    SetIdentity("Phone", "4.0.3.9-0", MOX_KIND_APPLICATION);
    ResetParams();
    MoxA_Phone::ThemeSwitch(nullptr);
}

const char* MoxA_Phone::SignalPicture(long v) {
    if (v < 0)
        return nullptr;
    if (v < 10)
        return "signal_0.png";
    if (v < 25)
        return "signal_10.png";
    if (v < 50)
        return "signal_50.png";
    if (v < 80)
        return "signal_75.png";
    return "signal_100.png";
}

const char* MoxA_Phone::BatteryPicture(long status, long b) {
    if (status == 1)
        return "batt_200.png";
    if (b < 0 || b > 200)
        return nullptr;
    if (b < 10)
        return "batt_0.png";
    if (b < 25)
        return "batt_10.png";
    if (b < 60)
        return "batt_50.png";
    if (b <= 100)
        return "batt_100.png";
    if (b <= 150)
        return "batt_150.png";
    return "batt_200.png";
}

void MoxA_Phone::ResetParams() {
    SetText(m_szOperator, sizeof m_szOperator, kDefaultOperator);
    SetText(m_szBroadcast, sizeof m_szBroadcast, "");
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    m_nSignal = 0;
    m_nBattery = 0;
    m_nCallState = 0;
}

// Texts longer than their field are cut to fit.
void MoxA_Phone::SetText(char* field, size_t size, const char* text) {
    std::lock_guard guard(m_textLock);
    std::memset(field, 0, size);
    if (text)
        std::strncpy(field, text, size - 1);
}

void MoxA_Phone::Event(long code, void* data, Mox_Base*) {
    long value = reinterpret_cast<long>(data);
    switch (code) {
    case MOX_EVENT_SIGNAL:
        m_nSignal = int32_t(value);
        RepaintArea(m_rcSignal);
        break;
    case MOX_EVENT_POWER_SOURCE:
        m_nBatteryStatus = int32_t(value);
        break;
    case MOX_EVENT_BATTERY_LEVEL:
        m_nBattery = int32_t(value);
        RepaintArea(m_rcBattery);
        break;
    case MOX_EVENT_THEME_CHANGED:
        ThemeSwitch(nullptr);
        break;
    case MOX_EVENT_CALL_STATE:
        OnCallState(static_cast<const char*>(data));
        break;
    case MOX_EVENT_OPERATOR:
        SetText(m_szOperator, sizeof m_szOperator, static_cast<const char*>(data));
        RepaintArea(m_rcOperator);
        break;
    case MOX_EVENT_CONNECTED:
    case MOX_EVENT_DISCONNECTED:
        ResetParams();
        RepaintAll();
        break;
    case MOX_EVENT_BROADCAST_TEXT:
        SetText(m_szBroadcast, sizeof m_szBroadcast, static_cast<const char*>(data));
        RepaintArea(BroadcastArea());
        break;
    default:
        break;
    }
}

// "VOICE" starts the incoming picture; a text shorter than two characters
// ("X" when the ringing stops) ends it; other texts keep it as it is.
void MoxA_Phone::OnCallState(const char* text) {
    const char* state = text ? text : "";
    if (std::strcmp(state, "VOICE") == 0)
        m_nCallState = 1;
    if (std::strlen(state) < 2)
        m_nCallState = 0;
    RepaintArea(m_rcStatus);
}

void MoxA_Phone::RepaintArea(const RECT& area) {
    if (!m_hWnd)
        return;
    InvalidateRect(m_hWnd, &area, FALSE);
    UpdateWindow(m_hWnd);
}

void MoxA_Phone::RepaintAll() {
    if (!m_hWnd)
        return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

void MoxA_Phone::ThemeSwitch(const WCHAR*) {
    std::memset(m_szPhoneBkPath, 0, sizeof m_szPhoneBkPath);
    wcsncpy(m_szPhoneBkPath, eThemePath, kPathLength - 1);
    size_t used = wcslen(m_szPhoneBkPath);
    wcsncpy(m_szPhoneBkPath + used, u"phone_bk.png", kPathLength - 1 - used);
    Mox_Application::ThemeSwitch(nullptr);
}

void MoxA_Phone::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
}

void MoxA_Phone::FindTheButton(long, long, long) {
}

// The background and the phone's picture come from the still layer where
// the area to paint meets them; the indicators are drawn over them.
void MoxA_Phone::WndPaint(HDC& dc, RECT& update) {
    m_still.Load(ImageLoader, dc, 0, m_szBkPath);
    m_still.Load(ImageLoader, dc, 1, m_szPhoneBkPath);
    if (!m_still.Current()) {
        HDC still = m_still.Redraw(dc, kBackWidth, kBackHeight);
        DrawStill(still ? still : dc);
    }
    RECT area = update;
    if (area.right <= area.left || area.bottom <= area.top)
        area = RECT{0, 0, kBackWidth, kBackHeight};
    m_still.CopyTo(dc, area);
    if (Meets(update, m_rcBattery))
        PaintBattery(dc);
    if (Meets(update, m_rcSignal))
        PaintSignal(dc);
    if (Meets(update, kSmsArea))
        PaintSMS(dc);
    PaintBatteryType(dc);
    if (Meets(update, m_rcStatus))
        PaintStatus(dc);
    if (Meets(update, m_rcOperator))
        PaintOperator(dc);
    if (Meets(update, BroadcastArea()))
        PaintBroadCast(dc);
}

void MoxA_Phone::DrawStill(HDC dc) {
    if (ImageLoader.Load(dc, m_szBkPath))
        ImageLoader.Draw(dc, 0, 0, -1, -1);
    if (ImageLoader.Load(dc, m_szPhoneBkPath))
        ImageLoader.DrawTransparent(dc, 0, 0, -1, -1, kTopLeftKey);
}

// Whether an indicator's area is inside the area to paint, in part at least.
bool MoxA_Phone::Meets(const RECT& update, const RECT& area) {
    return update.left < area.right && area.left < update.right && update.top < area.bottom &&
           area.top < update.bottom;
}

// The broadcast text is not cut at its box: a change repaints the box and
// the line to the right edge, where a long text runs on.
RECT MoxA_Phone::BroadcastArea() const {
    return RECT{m_rcBroadcast.left, m_rcBroadcast.top, kBackWidth, m_rcBroadcast.bottom};
}

// Paths are made to their length: a paint draws several pictures, and
// buffers of a whole path's room cost more to clear than the picture's
// lookup.
bool MoxA_Phone::DrawPicture(HDC dc, const WCHAR* name, int x, int y) {
    std::u16string path(eThemePath);
    path += name;
    if (path.size() > size_t(kPathLength - 1))
        path.resize(size_t(kPathLength - 1));
    if (!ImageLoader.Load(dc, path.c_str()))
        return false;
    return ImageLoader.DrawTransparent(dc, x, y, -1, -1, kTopLeftKey) != 0;
}

bool MoxA_Phone::DrawPicture(HDC dc, const char* name, int x, int y) {
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    std::u16string wide(length + 1, u'\0');
    CharToTChar(wide.data(), name, int(wide.size() * sizeof(WCHAR)));
    wide.resize(length);
    return DrawPicture(dc, wide.c_str(), x, y);
}

void MoxA_Phone::PaintSignal(HDC dc) {
    DrawPicture(dc, SignalPicture(m_nSignal), m_rcSignal.left, m_rcSignal.top);
}

void MoxA_Phone::PaintBattery(HDC dc) {
    DrawPicture(dc, BatteryPicture(m_nBatteryStatus, m_nBattery), m_rcBattery.left,
                m_rcBattery.top);
}

void MoxA_Phone::PaintBatteryType(HDC) {
}

void MoxA_Phone::PaintSMS(HDC dc) {
    DrawPicture(dc, "sms_disable.png", kSmsX, kSmsY);
}

void MoxA_Phone::PaintStatus(HDC dc) {
    DrawPicture(dc, m_nCallState < 1 ? "phone_normal.png" : "phone_incoming.png", m_rcStatus.left,
                m_rcStatus.top);
}

void MoxA_Phone::PaintOperator(HDC dc) {
    char name[kOperatorLength + 1 + 4] = {};
    {
        std::lock_guard guard(m_textLock);
        std::memcpy(name, m_szOperator, sizeof m_szOperator);
    }
    if (!IsPictureName(name))
        std::strcpy(name, kDefaultOperator);
    std::strcat(name, ".png");
    DrawPicture(dc, name, m_rcOperator.left, m_rcOperator.top);
}

void MoxA_Phone::PaintBroadCast(HDC dc) {
    WCHAR text[kBroadcastLength + 1] = {};
    {
        std::lock_guard guard(m_textLock);
        CharToTChar(text, m_szBroadcast, sizeof text);
    }
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &m_rcBroadcast, white);
    DeleteObject(white);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    LOGFONTW face{};
    face.lfHeight = -kBroadcastFontHeight;
    face.lfWeight = FW_BOLD;
    face.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectW(&face);
    HGDIOBJ previous = SelectObject(dc, font);
    ExtTextOutW(dc, m_rcBroadcast.left, m_rcBroadcast.top, ETO_OPAQUE, nullptr, text,
                UINT(wcslen(text)), nullptr);
    SelectObject(dc, previous);
    DeleteObject(font);
}

MOX_PLUGIN(MoxA_Phone, g_pPhone)
