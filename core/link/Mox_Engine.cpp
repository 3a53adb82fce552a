#include "Mox_Engine.h"

#include <cstring>
#include <initializer_list>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/user.h>

std::atomic<Mox_Driver*> Mox_Engine::eDriver{nullptr};
std::atomic<Mox_Phone*> Mox_Engine::ePhone{nullptr};

namespace {

constexpr DWORD kPollPeriod = 5000;
constexpr DWORD kPauseAfterLink = 5000;
constexpr DWORD kPauseBetweenAttempts = 1000;

} // namespace

Mox_Engine::Mox_Engine(Mox_Base* parent)
    : Mox_Base(parent), m_dwThreadId(0), m_hThread(nullptr), m_bStopping(false),
      m_bConnected(false), m_hLinkLost(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    SetIdentity("eEngine", "4.0.1.6-0", MOX_KIND_FRAMEWORK);
}

Mox_Engine::~Mox_Engine() {
    if (HANDLE lost = m_hLinkLost.exchange(nullptr))
        CloseHandle(lost);
}

long Mox_Engine::cmd(long code, void* data) {
    switch (code) {
    case MOX_CMD_START:
        StartThread();
        return 1;
    case MOX_CMD_STOP:
        StopThread();
        return 1;
    case MOX_CMD_HANGUP:
        if (Mox_Phone* phone = ePhone.load())
            phone->Hangup();
        return 0;
    case MOX_CMD_ANSWER:
        if (Mox_Phone* phone = ePhone.load())
            phone->Answer();
        return 0;
    default:
        return Mox_Base::cmd(code, data);
    }
}

long Mox_Engine::Setup(long code, void* data) {
    switch (code) {
    case MOX_SETUP_TRANSPORT:
        eDriver = static_cast<Mox_Driver*>(data);
        return 1;
    case MOX_SETUP_PHONE:
        ePhone = static_cast<Mox_Phone*>(data);
        return 1;
    default:
        return Mox_Base::cmd(code, data);
    }
}

void Mox_Engine::StartThread() {
}

// The phone and the transport are closed first, so that whatever the thread
// is blocked in returns; the kernel then unwinds the thread at its next
// interruption point, and TerminateThread returns once it has ended.
void Mox_Engine::StopThread() {
    m_bStopping = true;
    m_bConnected = false;
    if (Mox_Phone* phone = ePhone.load())
        phone->cmd(MOX_DEVICE_CLOSE, this);
    if (Mox_Driver* driver = eDriver.load())
        driver->cmd(MOX_DEVICE_CLOSE, nullptr);
    HANDLE thread = m_hThread.exchange(nullptr);
    if (thread) {
        TerminateThread(thread, 0);
        CloseHandle(thread);
    }
    m_dwThreadId = 0;
    m_bStopping = false;
}

void Mox_Engine::Event(long code, void* data, Mox_Base* sender) {
    if (code == MOX_EVENT_LINK_LOST && sender && sender == eDriver.load())
        EndLostLink();
    Mox_Base::Event(code, data, sender);
}

// Runs on the transport's receive thread. Disconnecting the phone here ends
// whatever the engine thread waits in (the reply to a query that the link
// took with it) and a call that was ringing; the engine thread then finds
// its next query unsent and ends the connection as usual.
void Mox_Engine::EndLostLink() {
    if (m_bStopping || !m_hThread.load())
        return;
    m_bConnected = false;
    std::lock_guard guard(m_lostLinkLock);
    if (HANDLE lost = m_hLinkLost.load())
        SetEvent(lost);
    if (Mox_Phone* phone = ePhone.load())
        phone->cmd(MOX_DEVICE_CLOSE, this);
}

void Mox_Engine::Raise(long code, void* data) {
    if (m_pParent && !m_bStopping)
        m_pParent->Event(code, data, this);
}

unsigned long Mox_Engine::ThreadProc(void*) {
    char name[NameBufferSize] = {};
    Raise(MOX_EVENT_ENGINE_STARTED, nullptr);
    ReportMissingParts();
    while (eDriver.load() && ePhone.load() && !m_bStopping) {
        Attempt(name);
        Sleep(kPauseBetweenAttempts);
        SystemIdleTimerReset();
    }
    Raise(MOX_EVENT_ENGINE_STOPPED, nullptr);
    return 0;
}

void Mox_Engine::ReportMissingParts() {
    if (!eDriver.load())
        MessageBoxW(nullptr, TranslateTextW(u"Non Attivato"), TranslateTextW(u"Driver"), MB_OK);
    if (!ePhone.load())
        MessageBoxW(nullptr, TranslateTextW(u"Non Attivato"), TranslateTextW(u"Phone"), MB_OK);
}

// One search, and when a phone is found the whole connection to it.
void Mox_Engine::Attempt(char* name) {
    Mox_Driver* driver = eDriver.load();
    Mox_Phone* phone = ePhone.load();
    if (!driver || !phone)
        return;
    Raise(MOX_EVENT_SEARCHING, nullptr);
    std::memset(name, 0, NameBufferSize);
    if (driver->cmd(MOX_DEVICE_DISCOVER, name) == 0)
        return;
    m_bConnected = Connect(phone, driver, name);
    Raise(MOX_EVENT_CONNECTED, name);
    Poll(phone, name);
    Disconnect(phone, driver, name);
}

bool Mox_Engine::Connect(Mox_Phone* phone, Mox_Driver* driver, char* name) {
    if (HANDLE lost = m_hLinkLost.load())
        ResetEvent(lost);
    phone->SetCallback(driver);
    driver->SetCallback(phone);
    phone->Setup(MOX_PHONE_SETUP_NAME, name);
    if (phone->cmd(MOX_DEVICE_OPEN, this) != 0)
        return true;
    MessageBoxW(nullptr, TranslateTextW(u"Errore connessione"), TranslateTextW(u"Telefono"), MB_OK);
    return false;
}

void Mox_Engine::Poll(Mox_Phone* phone, char* name) {
    do {
        Raise(MOX_EVENT_STILL_CONNECTED, name);
        PausePolling();
    } while (!m_bStopping && !LinkLost() && PollOnce(phone));
}

void Mox_Engine::PausePolling() {
    if (HANDLE lost = m_hLinkLost.load())
        WaitForSingleObject(lost, kPollPeriod);
    else
        Sleep(kPollPeriod);
}

bool Mox_Engine::LinkLost() {
    HANDLE lost = m_hLinkLost.load();
    return lost && WaitForSingleObject(lost, 0) == WAIT_OBJECT_0;
}

// False as soon as one query cannot be written: the link is gone. A stop
// closes the phone first, which ends the wait of the query under way; the
// queries behind it are not sent. A query given up behind a long exchange (a
// message being sent) ends the round with the link kept.
bool Mox_Engine::PollOnce(Mox_Phone* phone) {
    for (long (Mox_Phone::*query)() : {&Mox_Phone::GetSignal, &Mox_Phone::GetBattery,
                                       &Mox_Phone::GetGsmOperator, &Mox_Phone::GetModel}) {
        if (m_bStopping)
            return false;
        long skipped = phone->SkippedSends();
        if ((phone->*query)() < 1)
            return phone->SkippedSends() != skipped;
        Sleep(0);
    }
    SystemIdleTimerReset();
    return true;
}

void Mox_Engine::Disconnect(Mox_Phone* phone, Mox_Driver* driver, char* name) {
    m_bConnected = false;
    {
        std::lock_guard guard(m_lostLinkLock);
        phone->cmd(MOX_DEVICE_CLOSE, this);
    }
    Raise(MOX_EVENT_DISCONNECTED, name);
    Sleep(kPauseAfterLink);
    driver->cmd(MOX_DEVICE_OPEN, nullptr);
}
