// The connection engine: one thread that finds the phone, links the phone
// driver to the transport, initialises the phone, polls it every five
// seconds while the link holds, and starts again after the link breaks.
// Creating the thread is left to the engine module.
#pragma once

#include <atomic>
#include <mutex>

#include "Mox_Base.h"
#include "Mox_Codes.h"
#include "Mox_Driver.h"
#include "Mox_Phone.h"

// What the launcher hands the engine through Setup.
enum Mox_EngineSetup : long {
    MOX_SETUP_TRANSPORT = 6,
    MOX_SETUP_PHONE = 7,
};

class Mox_Engine : public Mox_Base {
public:
    explicit Mox_Engine(Mox_Base* parent);
    ~Mox_Engine() override;

    long cmd(long code, void* data) override;
    // A link that the transport says has gone ends the connection at once.
    void Event(long code, void* data, Mox_Base* sender) override;
    long Setup(long code, void* data) override;

    // The connection cycle; runs on the engine thread until it is stopped or
    // the transport or the phone is taken away.
    virtual unsigned long ThreadProc(void* parameter);
    // True from the moment a phone was connected and initialised until its
    // link ends: commands to it can be carried out.
    bool PhoneConnected() const { return m_bConnected; }

    // The transport and the phone, shared by the whole process, not owned.
    static std::atomic<Mox_Driver*> eDriver;
    static std::atomic<Mox_Phone*> ePhone;

    // Size of the text buffer that discovery fills with the phone's name.
    static constexpr long NameBufferSize = 52;

protected:
    virtual void StopThread();
    virtual void StartThread();

    std::atomic<DWORD> m_dwThreadId;
    std::atomic<HANDLE> m_hThread;

private:
    void Raise(long code, void* data);
    void ReportMissingParts();
    void Attempt(char* name);
    bool Connect(Mox_Phone* phone, Mox_Driver* driver, char* name);
    void Poll(Mox_Phone* phone, char* name);
    void PausePolling();
    bool LinkLost();
    void EndLostLink();
    bool PollOnce(Mox_Phone* phone);
    void Disconnect(Mox_Phone* phone, Mox_Driver* driver, char* name);

    // Set while StopThread runs, so that a cycle caught between two
    // interruption points raises nothing more.
    std::atomic<bool> m_bStopping;
    std::atomic<bool> m_bConnected;
    // Signalled when the transport says the link went away, so that the
    // poll's pause ends; reset as each connection begins.
    std::atomic<HANDLE> m_hLinkLost;
    // Held while a lost link's phone is disconnected, so that the engine's
    // own disconnect says the link went only after the call it ended.
    std::mutex m_lostLinkLock;
};
