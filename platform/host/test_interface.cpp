// The host's test interface: input as if the user gave it, and the screen.
#include <vector>

#include "platform/test/host.h"

#include "host/host.h"
#include "imaging/png_write.h"

namespace platform::test {
namespace {

using host::InputEvent;
using host::InputKind;

void Stylus(InputKind kind, int x, int y) {
    InputEvent event{kind};
    event.x = x;
    event.y = y;
    host::DeliverInput(event);
}

void KeyEvent(InputKind kind, UINT vk) {
    InputEvent event{kind};
    event.key = vk;
    host::DeliverInput(event);
}

} // namespace

void StylusDown(int x, int y) {
    Stylus(InputKind::StylusDown, x, y);
}
void StylusMove(int x, int y) {
    Stylus(InputKind::StylusMove, x, y);
}
void StylusUp(int x, int y) {
    Stylus(InputKind::StylusUp, x, y);
}

void Tap(int x, int y) {
    StylusDown(x, y);
    StylusUp(x, y);
}

void KeyDown(UINT vk) {
    KeyEvent(InputKind::KeyDown, vk);
}
void KeyUp(UINT vk) {
    KeyEvent(InputKind::KeyUp, vk);
}

void Key(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}

void Char(WCHAR ch) {
    InputEvent event{InputKind::Char};
    event.ch = ch;
    host::DeliverInput(event);
}

uint16_t ScreenPixel565(int x, int y) {
    if (x < 0 || y < 0 || x >= host::kScreenWidth || y >= host::kScreenHeight)
        return 0;
    auto lock = host::LockScreen();
    return host::ScreenPixels()[y * host::kScreenWidth + x];
}

std::vector<uint16_t> Screen565() {
    auto lock = host::LockScreen();
    return std::vector<uint16_t>(host::ScreenPixels(),
                                 host::ScreenPixels() + host::kScreenWidth * host::kScreenHeight);
}

COLORREF ScreenPixel(int x, int y) {
    return imaging::ColorFrom565(ScreenPixel565(x, y));
}

bool SaveScreenshot(const std::string& path) {
    return host::SaveScreenPng(path);
}

std::string HostName() {
    return host::BackendName();
}

void StopRecordingScreen() {
    host::StopRecordingScreen();
}

void CloseHostWindow() {
    host::DeliverInput(InputEvent{InputKind::Quit});
}

bool HostWindowShown() {
    return host::HostWindowShown();
}

} // namespace platform::test
