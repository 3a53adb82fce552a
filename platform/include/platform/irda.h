// Sockets of the handheld API with the infrared family (AF_IRDA): start-up,
// stream sockets, discovery of the devices in range, the information-base
// (IAS) query, 9-wire mode, connect, send, receive and close.
//
// On Linux the devices "in range" are the phones configured in
// VANTOR_PHONES ("name=uri" entries separated by ';', uri one of
// serial:/dev/ttyACM0[?baud=115200], tcp:HOST:PORT, sim) that can be reached
// now; with nothing configured, the serial devices that look like modems.
// Discovery reaches a serial or TCP phone by opening it and keeps that
// connection for the connect that follows (until the socket closes or the
// phone is no longer listed), so that a phone sees one connection per link.
// A serial port is this program's alone while it is open.
//
// Why no phone is reached (a missing device, a port the user may not open or
// that another program holds, a refused TCP port, a phone that answers no
// command, no phone to try at all) is said on standard error once for each
// change of the reason: the phone, the reason and the remedy.
// IrdaGetLinkProblem answers the same text. With VANTOR_DEBUG set, each
// link's life (connected, lost, reconnected) goes to the debug output.
//
// Never include this header together with the C library's socket headers:
// the calls share their names.
#pragma once

#include "platform/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

// ---------------------------------------------------------------- families and options
#define AF_UNSPEC 0
#define AF_IRDA 22
#define SOCK_STREAM 1
#define SOL_IRLMP 255
#define IRLMP_ENUMDEVICES 16
#define IRLMP_IAS_QUERY 18
#define IRLMP_9WIRE_MODE 22

// Attribute types of an IAS_QUERY answer.
#define IAS_ATTRIB_NO_ATTRIB 0
#define IAS_ATTRIB_INT 1
#define IAS_ATTRIB_OCTETSEQ 2
#define IAS_ATTRIB_STR 3
#define IAS_ATTRIB_NO_CLASS 0x10

// ---------------------------------------------------------------- errors
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAENOTSOCK 10038
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

// ---------------------------------------------------------------- records
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

// The generic address that connect takes; an infrared address is a SOCKADDR_IRDA.
struct SOCKADDR {
    USHORT sa_family;
    char sa_data[14];
};
typedef SOCKADDR* PSOCKADDR;
typedef SOCKADDR* LPSOCKADDR;

struct SOCKADDR_IRDA {
    USHORT irdaAddressFamily;
    BYTE irdaDeviceID[4];
    char irdaServiceName[25];
};
static_assert(sizeof(SOCKADDR_IRDA) == 32);

// One device in range. The name is NUL-terminated only when shorter than
// its field.
struct IRDA_DEVICE_INFO {
    BYTE irdaDeviceID[4];
    char irdaDeviceName[22];
    BYTE irdaDeviceHints1;
    BYTE irdaDeviceHints2;
    BYTE irdaCharSet;
};

// The answer of IRLMP_ENUMDEVICES: as many devices as the buffer given
// holds. A device counts when its identifier and name fit; the bytes after
// the name are written as far as the buffer goes, so 32 bytes hold one.
struct DEVICELIST {
    ULONG numDevice;
    IRDA_DEVICE_INFO Device[1];
};

// An IRLMP_IAS_QUERY question (device, class, attribute) and its answer.
// An octet sequence is cut to the room left in the buffer given, and Len
// counts the octets stored: 136 bytes hold 4.
struct IAS_QUERY {
    BYTE irdaDeviceID[4];
    char irdaClassName[61];
    char irdaAttribName[61];
    USHORT irdaAttribType;
    union {
        LONG irdaAttribInt;
        struct {
            ULONG Len;
            BYTE OctetSeq[1024];
        } irdaAttribOctetSeq;
        struct {
            ULONG Len;
            ULONG CharSet;
            BYTE UsrStr[256];
        } irdaAttribUsrStr;
    } irdaAttribute;
};
static_assert(offsetof(IAS_QUERY, irdaAttribType) == 126);
static_assert(offsetof(IAS_QUERY, irdaAttribute) == 128);

// ---------------------------------------------------------------- calls
// Every call except WSAStartup needs a started library. Failures return
// SOCKET_ERROR (INVALID_SOCKET for socket) and set the error that
// WSAGetLastError reads (the thread's last error).
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int family, int type, int protocol);
// The device identifier must be one that discovery lists; the service
// "IrDA:IrCOMM". Waits for the connection.
int connect(SOCKET s, const SOCKADDR* address, int length);
// Sends the whole block; the number of bytes sent. Fails once the phone has
// closed its end or gone, even before a receive has read that end.
int send(SOCKET s, const char* data, int length, int flags);
// Waits for bytes and returns how many arrived (at most `length`); 0 when
// the peer closed the link. Another thread's closesocket wakes it
// (SOCKET_ERROR, WSAEINTR); so does a request to stop the calling thread.
int recv(SOCKET s, char* buffer, int length, int flags);
// Closing a socket that is closed already fails with WSAENOTSOCK.
int closesocket(SOCKET s);
int getsockopt(SOCKET s, int level, int option, char* value, int* length);

// ---------------------------------------------------------------- the link's state
// Why no phone is reached now, as said on standard error: one line for each
// phone that the last search could not reach, or the problem of the link in
// use; empty while a phone is reached. Copies at most size - 1 characters
// and a NUL into `buffer` (which may be null) and returns the length of the
// whole text.
int IrdaGetLinkProblem(WCHAR* buffer, int size);
int setsockopt(SOCKET s, int level, int option, const char* value, int length);
