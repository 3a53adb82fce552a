#include "MoxE_Irda.h"

#include <cstring>

#include <platform/kernel.h>

#include "Mox_Module.h"

namespace {

MoxE_Irda* g_pIrda = nullptr;

const char kService[] = "IrDA:IrCOMM";
const char kParameters[] = "Parameters";
constexpr BYTE kServiceType = 0x00;
constexpr BYTE kNineWire = 0x04;
// The octets of the parameter list that the query record has room for.
constexpr size_t kIasRoom =
    MoxE_Irda::IasQueryBytes - offsetof(IAS_QUERY, irdaAttribute.irdaAttribOctetSeq.OctetSeq);

DWORD WINAPI ReceiveEntry(LPVOID parameter) {
    return g_pIrda ? g_pIrda->ThreadProc(parameter) : 0;
}

} // namespace

MoxE_Irda::MoxE_Irda(Mox_Base* parent)
    : Mox_Device(parent), m_dwThreadId(0), m_hThread(nullptr),
      m_Socket(INVALID_SOCKET), m_DeviceList{}, m_IasQuery{},
      m_pDeviceList(reinterpret_cast<DEVICELIST*>(m_DeviceList)),
      m_pIasQuery(reinterpret_cast<IAS_QUERY*>(m_IasQuery)) {
    SetIdentity("DriverIrda", "4.0.1.4-0", MOX_KIND_DEVICE);
    g_pIrda = this; // the one object of the module, which the receive thread reaches
}

MoxE_Irda::~MoxE_Irda() {
    if (g_pIrda == this)
        g_pIrda = nullptr;
}

void MoxE_Irda::Raise(long code, void* data) {
    if (m_pParent)
        m_pParent->Event(code, data, this);
}

long MoxE_Irda::cmd(long code, void* data) {
    if (code == MOX_DEVICE_OPEN) {
        Raise(MOX_EVENT_TRANSPORT_CREATING, nullptr);
        return IrdaCreate();
    }
    if (code == MOX_DEVICE_DISCOVER)
        return Discover(static_cast<char*>(data));
    Mox_Device::cmd(code, data);
    return 0;
}

long MoxE_Irda::IrdaCreate() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return 0;
    m_Socket = socket(AF_IRDA, SOCK_STREAM, 0);
    return m_Socket != INVALID_SOCKET ? 1 : 0;
}

long MoxE_Irda::Discover(char* buffer) {
    Raise(MOX_EVENT_DISCOVERING, nullptr);
    m_pDeviceList = reinterpret_cast<DEVICELIST*>(m_DeviceList);
    m_pIasQuery = reinterpret_cast<IAS_QUERY*>(m_IasQuery);
    m_pDeviceList->numDevice = 0;
    int length = DeviceListBytes;
    if (getsockopt(m_Socket, SOL_IRLMP, IRLMP_ENUMDEVICES, reinterpret_cast<char*>(m_DeviceList),
                   &length) == SOCKET_ERROR ||
        m_pDeviceList->numDevice == 0 || !buffer)
        return 0;
    const char* name = m_pDeviceList->Device[0].irdaDeviceName;
    size_t size = strnlen(name, sizeof m_pDeviceList->Device[0].irdaDeviceName);
    std::memcpy(buffer, name, size);
    buffer[size] = '\0';
    Raise(MOX_EVENT_PHONE_IN_RANGE, buffer);
    return 1;
}

bool MoxE_Irda::ExtraWire() {
    std::strcpy(m_pIasQuery->irdaClassName, kService);
    std::strcpy(m_pIasQuery->irdaAttribName, kParameters);
    int length = IasQueryBytes;
    if (getsockopt(m_Socket, SOL_IRLMP, IRLMP_IAS_QUERY, reinterpret_cast<char*>(m_IasQuery),
                   &length) == SOCKET_ERROR)
        return false;
    if (m_pIasQuery->irdaAttribType != IAS_ATTRIB_OCTETSEQ ||
        m_pIasQuery->irdaAttribute.irdaAttribOctetSeq.Len < 3)
        return false;
    // Each parameter: identifier, length, then that many value bytes.
    const BYTE* octets = m_pIasQuery->irdaAttribute.irdaAttribOctetSeq.OctetSeq;
    size_t received = std::min<size_t>(m_pIasQuery->irdaAttribute.irdaAttribOctetSeq.Len, kIasRoom);
    for (size_t at = 0; at + 2 < received; at += 2 + octets[at + 1]) {
        if (octets[at] == kServiceType && octets[at + 1] > 0 && (octets[at + 2] & kNineWire)) {
            int on = 1;
            return setsockopt(m_Socket, SOL_IRLMP, IRLMP_9WIRE_MODE,
                              reinterpret_cast<const char*>(&on), sizeof on) != SOCKET_ERROR;
        }
    }
    return false;
}

long MoxE_Irda::Open() {
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = AF_IRDA;
    std::memcpy(address.irdaDeviceID, m_pDeviceList->Device[0].irdaDeviceID, 4);
    std::strcpy(address.irdaServiceName, kService);
    std::memcpy(m_pIasQuery->irdaDeviceID, address.irdaDeviceID, 4);
    ExtraWire(); // 9-wire when the phone offers it; the connection goes ahead either way
    SOCKET s = m_Socket;
    if (connect(s, reinterpret_cast<const SOCKADDR*>(&address), sizeof address) == SOCKET_ERROR)
        return 0;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReceiveEntry,
                                 reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(s)), 0, &id);
    if (!thread)
        return 0;
    // The previous receive thread has ended or ends by itself; only its handle goes.
    if (HANDLE previous = m_hThread.exchange(thread))
        CloseHandle(previous);
    m_dwThreadId = id;
    return 1;
}

DWORD MoxE_Irda::ThreadProc(void* parameter) {
    SOCKET s =
        parameter ? static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(parameter)) : m_Socket.load();
    char buffer[ReceiveBufferBytes];
    while (ReadFrom(s, buffer, ReceiveChunk) != 0) {
    }
    return 0;
}

long MoxE_Irda::Read(char* buffer, long size) {
    return ReadFrom(m_Socket, buffer, size);
}

long MoxE_Irda::ReadFrom(SOCKET s, char* buffer, long size) {
    std::memset(buffer, 0, size_t(size));
    int received = recv(s, buffer, int(size), 0);
    if (received < 1) {
        bool lost = received == 0 || WSAGetLastError() == WSAECONNRESET;
        // The socket this read came from: by now m_Socket may be a new one.
        CloseSocket(s);
        if (lost && s == m_Socket.load())
            ReportLostLink();
        return 0;
    }
    buffer[received] = '\0';
    buffer[received + 1] = '\0';
    if (Mox_Driver* peer = m_pPeer)
        return peer->Write(buffer, received);
    return received;
}

// The far side closed the link or the device went: said at once, so that
// the connection ends now rather than at the next query.
void MoxE_Irda::ReportLostLink() {
    const char* name = m_pDeviceList->Device[0].irdaDeviceName;
    char text[sizeof m_pDeviceList->Device[0].irdaDeviceName + 1] = {};
    std::memcpy(text, name, strnlen(name, sizeof text - 1));
    Raise(MOX_EVENT_LINK_LOST, text);
}

long MoxE_Irda::Write(const char* data, long length) {
    int sent = send(m_Socket, data, int(length), 0);
    return sent == SOCKET_ERROR ? 0 : sent;
}

long MoxE_Irda::Close() {
    return CloseSocket(m_Socket);
}

long MoxE_Irda::CloseSocket(SOCKET s) {
    return closesocket(s) == 0 ? 1 : 0;
}

MOX_PLUGIN(MoxE_Irda, g_pIrda)
