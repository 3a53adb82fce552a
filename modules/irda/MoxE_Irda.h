// The transport between the phone driver and the phone: an infrared stream
// socket connected to the phone's IrCOMM service. Its receive thread hands
// every chunk received to the linked peer's Write.
#pragma once

#include <platform/irda.h>

#include <atomic>

#include "Mox_Codes.h"
#include "Mox_Device.h"

class MoxE_Irda : public Mox_Device {
public:
    static constexpr int DeviceListBytes = 32;
    static constexpr int IasQueryBytes = 136;
    static constexpr long ReceiveChunk = 2;
    static constexpr long ReceiveBufferBytes = 1028;

    explicit MoxE_Irda(Mox_Base* parent);
    ~MoxE_Irda() override;

    long Close() override;
    long Open() override;
    long Read(char* buffer, long size) override;
    long Write(const char* data, long length) override;
    long cmd(long code, void* data) override;

    // Body of the receive thread; `parameter` carries the socket it reads.
    virtual DWORD ThreadProc(void* parameter);

protected:
    long IrdaCreate();
    bool ExtraWire();
    long Discover(char* buffer);

    std::atomic<DWORD> m_dwThreadId;
    std::atomic<HANDLE> m_hThread;
    std::atomic<SOCKET> m_Socket;
    alignas(4) BYTE m_DeviceList[DeviceListBytes];
    alignas(4) BYTE m_IasQuery[IasQueryBytes];
    DEVICELIST* m_pDeviceList;
    IAS_QUERY* m_pIasQuery;

private:
    long ReadFrom(SOCKET socket, char* buffer, long size);
    long CloseSocket(SOCKET socket);
    void ReportLostLink();
    void Raise(long code, void* data);
};
