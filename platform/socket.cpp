/*
 * Wraps the system's IPv4 socket calls and turns their failures into WinSock numbers. Socket
 * addresses are built by MakeAddress on the way in and unpacked by ReadAddress on the way out, so
 * callers see host order only. Calls that answer a handle or a byte count give the reason through
 * an optional error pointer, while bind, listen and connect return the number itself. No state is
 * kept here apart from errno, which LastError has to read before another call can change it.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Address 0x7F000001 with port 80 is stored as the bytes 7F 00 00 01 and 00 50. The empty braces
// also clear the padding of the structure.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

// Call this straight after the failing call, since a later library call may overwrite errno.
int32_t LastError() { return SocketErrorFromErrno(errno); }

// Callers also store 0 on success, so *error does not keep the reason of an earlier failure.
void StoreError(int32_t* error, int32_t value) {
  if (error) *error = value;
}

bool SetIntOption(SocketHandle handle, int option, int value) {
  return setsockopt(handle, SOL_SOCKET, option, &value, sizeof value) == 0;
}

int32_t GetIntOption(SocketHandle handle, int option) {
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(handle, SOL_SOCKET, option, &value, &size) != 0) return -1;
  return value;
}

// Either output may be null. For another address family both stay untouched.
bool ReadAddress(const sockaddr_in& sa, uint32_t* address, uint16_t* port) {
  if (sa.sin_family != AF_INET) return false;
  if (address) *address = ntohl(sa.sin_addr.s_addr);
  if (port) *port = ntohs(sa.sin_port);
  return true;
}

}  // namespace

int32_t SocketErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case EINTR: return kSocketInterrupted;
    case EBADF: return 10009;  // WSAEBADF
    case EACCES: return 10013;  // WSAEACCES
    case EFAULT: return kSocketBadAddress;
    case EINVAL: return kSocketInvalid;
    // The limit of the process and that of the whole system share one WinSock number.
    case EMFILE:
    case ENFILE: return 10024;  // WSAEMFILE
#if EWOULDBLOCK != EAGAIN
    // Where the two names have the same value, as on Linux, a second label would be a duplicate
    // case and not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return kSocketWouldBlock;
    case EINPROGRESS: return kSocketInProgress;
    case EALREADY: return 10037;  // WSAEALREADY
    case ENOTSOCK: return 10038;  // WSAENOTSOCK
    case EDESTADDRREQ: return 10039;  // WSAEDESTADDRREQ
    case EMSGSIZE: return 10040;  // WSAEMSGSIZE
    case EPROTOTYPE: return 10041;  // WSAEPROTOTYPE
    case ENOPROTOOPT: return 10042;  // WSAENOPROTOOPT
    case EPROTONOSUPPORT: return 10043;  // WSAEPROTONOSUPPORT
    case EOPNOTSUPP: return 10045;  // WSAEOPNOTSUPP
    case EAFNOSUPPORT: return 10047;  // WSAEAFNOSUPPORT
    case EADDRINUSE: return kSocketAddressInUse;
    case EADDRNOTAVAIL: return 10049;  // WSAEADDRNOTAVAIL
    case ENETDOWN: return kSocketNetworkDown;
    case ENETUNREACH: return 10051;  // WSAENETUNREACH
    case ENETRESET: return 10052;  // WSAENETRESET
    case ECONNABORTED: return 10053;  // WSAECONNABORTED
    // A send on a connection the peer has closed: WinSock calls that a reset connection.
    case EPIPE:
    case ECONNRESET: return kSocketConnectionReset;
    case ENOBUFS:
    case ENOMEM: return 10055;  // WSAENOBUFS
    case EISCONN: return 10056;  // WSAEISCONN
    case ENOTCONN: return kSocketNotConnected;
    case ESHUTDOWN: return 10058;  // WSAESHUTDOWN
    case ETIMEDOUT: return kSocketTimedOut;
    case ECONNREFUSED: return kSocketRefused;
    case EHOSTDOWN: return 10064;  // WSAEHOSTDOWN
    case EHOSTUNREACH: return 10065;  // WSAEHOSTUNREACH
    default: return kSocketUnknownError;
  }
}

SocketHandle SocketOpen(SocketKind kind, int32_t* error) {
  const bool stream = kind == SocketKind::kStream;
  // Close-on-exec is set by the socket call itself. With a separate fcntl, another thread could
  // fork and exec in between and leak the handle to the child.
  const SocketHandle handle = socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC,
                                     stream ? IPPROTO_TCP : IPPROTO_UDP);
  StoreError(error, handle < 0 ? LastError() : 0);
  return handle < 0 ? kNoSocket : handle;
}

// kNoSocket answers false without a system call.
bool SocketClose(SocketHandle handle) { return handle >= 0 && close(handle) == 0; }

bool SocketSetNonBlocking(SocketHandle handle) {
  const int flags = fcntl(handle, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the new one is added to those just read.
  return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SocketSetReuseAddress(SocketHandle handle, bool on) {
  return SetIntOption(handle, SO_REUSEADDR, on ? 1 : 0);
}

bool SocketSetSendBufferSize(SocketHandle handle, int32_t bytes) {
  return SetIntOption(handle, SO_SNDBUF, bytes);
}

int32_t SocketGetSendBufferSize(SocketHandle handle) { return GetIntOption(handle, SO_SNDBUF); }
int32_t SocketGetRecvBufferSize(SocketHandle handle) { return GetIntOption(handle, SO_RCVBUF); }

int32_t SocketBind(SocketHandle handle, uint32_t address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : LastError();
}

int32_t SocketListen(SocketHandle handle, int32_t backlog) {
  return listen(handle, backlog) == 0 ? 0 : LastError();
}

int32_t SocketConnect(SocketHandle handle, uint32_t address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  if (connect(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  // A non-blocking connect under way is what WinSock answers with "would block".
  if (errno == EINPROGRESS) return kSocketWouldBlock;
  return LastError();
}

SocketHandle SocketAccept(SocketHandle handle, int32_t* error) {
  // On Linux the new socket does not inherit the listener's descriptor flags, so close-on-exec is
  // asked for again. The peer's address is left out here, as SocketPeerAddress can read it later.
  const SocketHandle accepted = accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
  StoreError(error, accepted < 0 ? LastError() : 0);
  return accepted < 0 ? kNoSocket : accepted;
}

SocketReady SocketPoll(SocketHandle handle) {
  SocketReady ready;
  if (handle < 0) return ready;
  pollfd pfd{handle, POLLIN | POLLOUT, 0};
  // With a zero timeout poll answers 0 when nothing is ready and a negative number on failure;
  // both leave every field false. POLLNVAL marks a number that is no open descriptor.
  if (poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLNVAL) != 0) return ready;
  // A closed or failed connection reads as readable, as select reports it: the receive then
  // tells the end.
  ready.readable = (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  ready.writable = (pfd.revents & POLLOUT) != 0;
  // poll reports POLLERR without being asked for it. A failed connect can set writable along with
  // error, so writable alone does not prove that the connect succeeded.
  ready.error = (pfd.revents & POLLERR) != 0;
  return ready;
}

// The option's value is itself an errno, so it goes through the same mapping: a refused connect
// leaves ECONNREFUSED here and answers 10061.
int32_t SocketTakeError(SocketHandle handle) {
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &value, &size) != 0) return kSocketInvalid;
  return SocketErrorFromErrno(value);
}

int32_t SocketSend(SocketHandle handle, const void* bytes, int32_t length, int32_t* error) {
  // The cast to size_t below would turn -1 into the largest possible size.
  if (length < 0) {
    StoreError(error, kSocketInvalid);
    return -1;
  }
  // MSG_NOSIGNAL makes a closed connection fail with EPIPE instead of raising the signal, and the
  // mapping answers that as 10054. The count sent cannot exceed length, so it fits an int32_t.
  const ssize_t sent = send(handle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
  StoreError(error, sent < 0 ? LastError() : 0);
  return sent < 0 ? -1 : static_cast<int32_t>(sent);
}

int32_t SocketRecv(SocketHandle handle, void* buffer, int32_t room, int32_t* error) {
  if (room < 0) {
    StoreError(error, kSocketInvalid);
    return -1;
  }
  // A result of 0 does not always mean that the peer has closed: a room of 0 or an empty UDP
  // datagram can give it too.
  const ssize_t got = recv(handle, buffer, static_cast<size_t>(room), 0);
  StoreError(error, got < 0 ? LastError() : 0);
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

bool SocketPeerAddress(SocketHandle handle, uint32_t* address, uint16_t* port) {
  // size goes in as the room available and comes back as the length of the address. ReadAddress
  // then checks the family before the fields are used.
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&sa), &size) != 0) return false;
  return ReadAddress(sa, address, port);
}

bool SocketLocalAddress(SocketHandle handle, uint32_t* address, uint16_t* port) {
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &size) != 0) return false;
  return ReadAddress(sa, address, port);
}

uint32_t AddressFromText(const char* text) {
  if (text == nullptr) return kAddressNone;
  // inet_addr's reading of the text ("a.b.c.d", "a.b.c", octal and hex parts), which peers and
  // configurations written for the engine rely on.
  return ntohl(inet_addr(text));
}

std::string AddressToText(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  const in_addr in{htonl(address)};
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

// *address is written only when the answer is 0, and it may be null when just the outcome matters.
int32_t ResolveHostName(const char* name, uint32_t* address) {
  if (name == nullptr) return kSocketBadAddress;
  // The comparison is exact, so "LOCALHOST" goes to the resolver.
  if (std::strcmp(name, "localhost") == 0) {
    if (address) *address = kAddressLoopback;
    return 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(name, nullptr, &hints, &found);
  if (status != 0) {
    switch (status) {
      case EAI_NONAME: return kSocketHostNotFound;
      case EAI_AGAIN: return kSocketTryAgain;
      case EAI_FAIL: return kSocketNoRecovery;
#ifdef EAI_NODATA
      case EAI_NODATA: return kSocketNoData;
#endif
#ifdef EAI_ADDRFAMILY
      case EAI_ADDRFAMILY: return kSocketNoData;
#endif
      case EAI_MEMORY: return 10055;  // WSAENOBUFS
      // For this status the real reason is in errno, which nothing has touched since the lookup.
      case EAI_SYSTEM: return LastError();
      default: return kSocketNoRecovery;
    }
  }
  // Stands when the list holds no usable IPv4 entry. The loop leaves by break, not return, so that
  // the list is freed on both outcomes.
  int32_t result = kSocketNoData;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      const auto* sa = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      if (address) *address = ntohl(sa->sin_addr.s_addr);
      result = 0;
      break;
    }
  }
  freeaddrinfo(found);
  return result;
}

}  // namespace platform
