// The phone status screen: signal, battery, call state, the operator's logo,
// an SMS indicator and a broadcast line, all as theme pictures, all from the
// events the phone driver and the engine raise.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "CNbStillLayer.h"
#include "Mox_Application.h"

class MoxA_Phone : public Mox_Application {
public:
    static constexpr int kOperatorLength = 50;
    static constexpr int kBroadcastLength = 1024;

    explicit MoxA_Phone(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;
    void ThemeSwitch(const WCHAR* theme) override;
    void WndCreate(HWND hwnd) override;
    void WndPaint(HDC& dc, RECT& rect) override;
    void FindTheButton(long x, long y, long contextGesture) override;

    // The picture names for a signal value and for a battery status and
    // level; null when nothing is drawn.
    static const char* SignalPicture(long signal);
    static const char* BatteryPicture(long status, long level);

protected:
    void PaintSignal(HDC dc);
    void PaintBattery(HDC dc);
    void PaintBatteryType(HDC dc);
    void PaintSMS(HDC dc);
    void PaintStatus(HDC dc);
    void PaintOperator(HDC dc);
    void PaintBroadCast(HDC dc);
    void ResetParams();

    // Written by the link's threads, read by the painting.
    std::atomic<int32_t> m_nSignal;
    std::atomic<int32_t> m_nBattery;
    std::atomic<int32_t> m_nBatteryStatus;
    std::atomic<int32_t> m_nCallState;
    RECT m_rcSignal;
    RECT m_rcBattery;
    RECT m_rcStatus;
    RECT m_rcOperator;
    RECT m_rcBroadcast;
    WCHAR m_szPhoneBkPath[kPathLength];
    // The two texts are rewritten by the link's threads while the window
    // thread paints them: both are read and written under this lock.
    std::mutex m_textLock;
    char m_szOperator[kOperatorLength + 1];
    char m_szBroadcast[kBroadcastLength + 1];

private:
    void DrawStill(HDC dc);
    void RepaintArea(const RECT& area);
    void RepaintAll();
    static bool Meets(const RECT& update, const RECT& area);
    RECT BroadcastArea() const;
    void SetText(char* field, size_t size, const char* text);
    bool DrawPicture(HDC dc, const WCHAR* name, int x, int y);
    bool DrawPicture(HDC dc, const char* name, int x, int y);
    void OnCallState(const char* text);
    // The screen's background and the phone's picture over it.
    CNbStillLayer m_still;
};
