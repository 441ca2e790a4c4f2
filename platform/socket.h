// IPv4 sockets as the engine's network library uses them: non-blocking TCP (and UDP) sockets
// whose every readiness question is answered at once, never by waiting.
//
// Contract:
//  - Handles are the system's descriptors; kNoSocket (-1) is "no socket". Every socket this layer
//    opens or accepts is close-on-exec, so child processes never inherit a connection.
//  - Errors are answered as the WinSock error numbers that the network library prints and stores
//    (kSocketWouldBlock = 10035, 10054 for a reset connection, ...), mapped from errno; the
//    mapping is SocketErrorFromErrno. 0 means no error.
//  - Addresses are IPv4 addresses in host order (127.0.0.1 is 0x7F000001); ports are in host
//    order too. The conversion to network order happens here.
//  - A non-blocking connect that is still under way counts as started: SocketConnect answers
//    kSocketWouldBlock for it, as WinSock does. Its outcome shows later through SocketPoll: the
//    socket becomes writable once connected, or reports an error, read with SocketTakeError.
//  - Sending never raises SIGPIPE: a send on a connection the peer has closed answers an error.
//  - Name lookups answer the WinSock lookup numbers (11001 host not found, ...). "localhost" is
//    always 127.0.0.1, also where the resolver does not know it.
//  - Every function is safe from any thread; a handle belongs to whoever opened it.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// WinSock error numbers the layer answers (the ones the network library tests or prints).
inline constexpr int32_t kSocketInterrupted = 10004;    // WSAEINTR
inline constexpr int32_t kSocketBadAddress = 10014;     // WSAEFAULT
inline constexpr int32_t kSocketInvalid = 10022;        // WSAEINVAL
inline constexpr int32_t kSocketWouldBlock = 10035;     // WSAEWOULDBLOCK
inline constexpr int32_t kSocketInProgress = 10036;     // WSAEINPROGRESS
inline constexpr int32_t kSocketAddressInUse = 10048;   // WSAEADDRINUSE
inline constexpr int32_t kSocketNetworkDown = 10050;    // WSAENETDOWN
inline constexpr int32_t kSocketConnectionReset = 10054;  // WSAECONNRESET
inline constexpr int32_t kSocketNotConnected = 10057;   // WSAENOTCONN
inline constexpr int32_t kSocketTimedOut = 10060;       // WSAETIMEDOUT
inline constexpr int32_t kSocketRefused = 10061;        // WSAECONNREFUSED
inline constexpr int32_t kSocketHostNotFound = 11001;   // WSAHOST_NOT_FOUND
inline constexpr int32_t kSocketTryAgain = 11002;       // WSATRY_AGAIN
inline constexpr int32_t kSocketNoRecovery = 11003;     // WSANO_RECOVERY
inline constexpr int32_t kSocketNoData = 11004;         // WSANO_DATA
// Any errno without a WinSock counterpart.
inline constexpr int32_t kSocketUnknownError = 10000;

// "No address": what AddressFromText answers for text that is no dotted address (and, as with
// inet_addr, for "255.255.255.255").
inline constexpr uint32_t kAddressNone = 0xFFFFFFFFu;
inline constexpr uint32_t kAddressAny = 0;
inline constexpr uint32_t kAddressLoopback = 0x7F000001u;

enum class SocketKind {
  kStream,    // TCP
  kDatagram,  // UDP
};

// What a zero-timeout poll of one socket found.
struct SocketReady {
  bool readable = false;  // data waits, a connection waits to be accepted, or the peer closed
  bool writable = false;  // a connect completed, or there is send room
  bool error = false;     // an error is pending (a failed connect); read it with SocketTakeError
};

// The WinSock number of an errno value: EAGAIN is kSocketWouldBlock, EINPROGRESS
// kSocketInProgress (SocketConnect alone turns it into kSocketWouldBlock), 0 stays 0, and an
// errno without a WinSock counterpart is kSocketUnknownError.
int32_t SocketErrorFromErrno(int error);

// A new IPv4 socket of that kind, blocking until SocketSetNonBlocking; kNoSocket on failure,
// with the reason in *error when error is given.
SocketHandle SocketOpen(SocketKind kind, int32_t* error);
// Closes the handle; false when it was no open descriptor.
bool SocketClose(SocketHandle handle);
// Makes every later call on the handle return at once; false on failure.
bool SocketSetNonBlocking(SocketHandle handle);
// SO_REUSEADDR on or off; false on failure.
bool SocketSetReuseAddress(SocketHandle handle, bool on);
// SO_SNDBUF; false on failure. (Linux doubles the value it keeps; the getter answers that.)
bool SocketSetSendBufferSize(SocketHandle handle, int32_t bytes);
// SO_SNDBUF and SO_RCVBUF in bytes, or -1 when they cannot be read.
int32_t SocketGetSendBufferSize(SocketHandle handle);
int32_t SocketGetRecvBufferSize(SocketHandle handle);

// Binds to address:port (kAddressAny for every interface, port 0 for an ephemeral one). Answers 0
// or the WinSock number of the failure.
int32_t SocketBind(SocketHandle handle, uint32_t address, uint16_t port);
// Starts listening with that backlog. Answers 0 or the WinSock number of the failure.
int32_t SocketListen(SocketHandle handle, int32_t backlog);
// Starts a connect to address:port. Answers 0 when connected at once, kSocketWouldBlock when a
// non-blocking connect is under way, or the WinSock number of the failure.
int32_t SocketConnect(SocketHandle handle, uint32_t address, uint16_t port);
// Accepts one waiting connection (blocking unless the listener is non-blocking). The new handle
// is blocking and close-on-exec; kNoSocket when none was accepted, with the reason in *error when
// error is given.
SocketHandle SocketAccept(SocketHandle handle, int32_t* error);

// Polls the one socket with a zero timeout. A handle that cannot be polled reports nothing.
SocketReady SocketPoll(SocketHandle handle);
// Takes the socket's pending error (SO_ERROR, which reading clears) as a WinSock number; 0 when
// none is pending, kSocketInvalid when it cannot be read.
int32_t SocketTakeError(SocketHandle handle);

// Sends up to length bytes without ever raising SIGPIPE. Answers the count sent (possibly less
// than length), or -1 with the WinSock number in *error (kSocketWouldBlock when there is no room).
int32_t SocketSend(SocketHandle handle, const void* bytes, int32_t length, int32_t* error);
// Receives up to room bytes. Answers the count, 0 when the peer closed the connection in order,
// or -1 with the WinSock number in *error (kSocketWouldBlock when nothing waits).
int32_t SocketRecv(SocketHandle handle, void* buffer, int32_t room, int32_t* error);

// The connected peer's address and port; false when the socket has no peer.
bool SocketPeerAddress(SocketHandle handle, uint32_t* address, uint16_t* port);
// The local address and port the socket is bound to; false when it cannot be read.
bool SocketLocalAddress(SocketHandle handle, uint32_t* address, uint16_t* port);

// The host-order address of a dotted text as inet_addr reads it (also "a.b.c" and the like);
// kAddressNone for null or any other text.
uint32_t AddressFromText(const char* text);
// The dotted text of a host-order address ("127.0.0.1").
std::string AddressToText(uint32_t address);
// Looks a host name up (the first IPv4 address). Answers 0 with *address set, or the WinSock
// lookup number of the failure (kSocketHostNotFound, kSocketTryAgain, kSocketNoRecovery,
// kSocketNoData, ...). "localhost" answers kAddressLoopback without asking the resolver.
int32_t ResolveHostName(const char* name, uint32_t* address);

}  // namespace platform
