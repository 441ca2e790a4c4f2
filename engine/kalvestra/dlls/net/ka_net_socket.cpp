/*
 * Wraps one platform socket handle and reduces the platform's results to the few answers a polling
 * caller needs. A handle arrives through Create or Attach, which also switch it to non-blocking
 * mode; then Bind and Listen lead to Accept, while Connect leads to Send and Recv. Those two poll
 * first, so 0 means try again later and -1 means the connection is of no further use. Failure
 * codes gather in m_lastError, which a later successful transfer does not clear.
 */
#include "ka_net_socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ka_log.h"
#include "ka_settings.h"

namespace ka_net {

using ka_base::KaLog;

namespace {

bool g_netLogFlag = false;

// The text of a failed host-name lookup, by its WinSock number.
const char* LookupErrorText(int32_t code) {
  switch (code) {
    case platform::kSocketInterrupted:
      return "WSAError: A blocking Windows Socket 1.1 call was canceled through "
             "WSACancelBlockingCall.\n";
    case platform::kSocketBadAddress:
      return "WSAError: The name parameter is not a valid part of the user address space.\n";
    case platform::kSocketInProgress:
      return "WSAError: A blocking Windows Sockets 1.1 call is in progress, or the service "
             "provider is still processing a callback function.\n";
    case platform::kSocketNetworkDown:
      return "WSAError: The network subsystem has failed.\n";
    case 10093:  // WSANOTINITIALISED
      return "WSAError: A successful WSAStartup call must occur before using this function.\n";
    case platform::kSocketHostNotFound:
      return "WSAError: Authoritative answer host not found.\n";
    case platform::kSocketTryAgain:
      return "WSAError: Nonauthoritative host not found, or server failure.\n";
    case platform::kSocketNoRecovery:
      return "WSAError: A nonrecoverable error occurred.\n";
    case platform::kSocketNoData:
      return "WSAError: Valid name, no data record of requested type.\n";
    default:
      return "WSAError: Unknown socket error.\n";
  }
}

}  // namespace

void kaNetSetLogFlag(bool on) { g_netLogFlag = on; }
bool kaNetLogFlag() { return g_netLogFlag; }

KA_NetSocket::KA_NetSocket() = default;

KA_NetSocket::~KA_NetSocket() { Close(); }

bool KA_NetSocket::Create(int32_t type) {
  // A handle still held would otherwise stay open for the rest of the process.
  Close();
  const auto kind = type == kTypeUdp ? platform::SocketKind::kDatagram
                                     : platform::SocketKind::kStream;
  m_handle = platform::SocketOpen(kind, nullptr);
  if (m_handle == platform::kNoSocket) return false;
  SetNonBlocking();
  return true;
}

bool KA_NetSocket::Attach(platform::SocketHandle handle) {
  if (handle == platform::kNoSocket) return false;
  // Attaching the handle already held must not close it, or the socket would go on using a closed
  // handle.
  if (handle != m_handle) Close();
  m_handle = handle;
  SetNonBlocking();
  return true;
}

// The handle is not returned, so a caller that still needs it must read GetHandle first; from then
// on closing it is that caller's duty.
void KA_NetSocket::Detach() { m_handle = platform::kNoSocket; }

bool KA_NetSocket::Close() {
  if (m_handle == platform::kNoSocket) return false;
  platform::SocketClose(m_handle);
  // Forgetting the handle lets a second Close, such as the destructor's, answer false instead of
  // closing a number the system may have given to another socket.
  m_handle = platform::kNoSocket;
  return true;
}

bool KA_NetSocket::SetNonBlocking() {
  if (platform::SocketSetNonBlocking(m_handle)) return true;
  // The number in this line is a fixed -1, not a code from the platform, and m_lastError is left
  // as it was.
  KaLog::Error(ka_base::GetEngineLog(), "%s: set nonblocking mode failed,IOCTLSOCKET = %d", m_name,
               -1);
  return false;
}

bool KA_NetSocket::SetReuseAddress(bool on) { return platform::SocketSetReuseAddress(m_handle, on); }

bool KA_NetSocket::SetSendBufferSize(int32_t bytes) {
  return platform::SocketSetSendBufferSize(m_handle, bytes);
}

int32_t KA_NetSocket::GetSendBufferSize() const {
  return platform::SocketGetSendBufferSize(m_handle);
}

int32_t KA_NetSocket::GetRecvBufferSize() const {
  return platform::SocketGetRecvBufferSize(m_handle);
}

bool KA_NetSocket::Bind(const char* ip, int32_t port) {
  // "localhost" means this machine only: binding every interface would open the port to the
  // network when the caller asked for a local one.
  uint32_t address = platform::kAddressAny;
  if (ip != nullptr) {
    address = std::strcmp(ip, "localhost") == 0 ? platform::kAddressLoopback
                                                : platform::AddressFromText(ip);
  }
  // Text that is no address must not bind the broadcast address, which Linux would allow.
  if (address != platform::kAddressNone &&
      platform::SocketBind(m_handle, address, static_cast<uint16_t>(port)) == 0) {
    return true;
  }
  KaLog::Error(ka_base::GetEngineLog(), "%s: bind socket error, IP=%s, Port=%d\n", m_name,
               ip ? ip : "none", port);
  return false;
}

bool KA_NetSocket::Listen() {
  if (platform::SocketListen(m_handle, ka_settings::kListenBacklog) == 0) return true;
  KaLog::Error(ka_base::GetEngineLog(), "%s: socket start listen error\n", m_name);
  return false;
}

bool KA_NetSocket::Connect(const char* host, int32_t port, uint32_t address) {
  KaLog* log = ka_base::GetEngineLog();
  uint32_t target = host != nullptr ? platform::AddressFromText(host) : address;
  if (target == platform::kAddressNone) {
    if (host == nullptr) return false;
    const int32_t lookup = platform::ResolveHostName(host, &target);
    if (lookup != 0) {
      // A lookup code is only turned into text here; it is not kept in m_lastError.
      KaLog::Error(log, "%s", LookupErrorText(lookup));
      return false;
    }
  }
  const int32_t code = platform::SocketConnect(m_handle, target, static_cast<uint16_t>(port));
  // A non-blocking connect rarely finishes at once, so would-block counts as started and is not
  // recorded as an error.
  if (code == 0 || code == platform::kSocketWouldBlock) return true;
  m_lastError = code;
  KaLog::Error(log, "%s: Socket connect error = %d\n", m_name, code);
  return false;
}

// An empty queue is logged as an error just like a real failure, so ask IsReadable before calling.
platform::SocketHandle KA_NetSocket::Accept() {
  const platform::SocketHandle accepted = platform::SocketAccept(m_handle, nullptr);
  if (accepted != platform::kNoSocket) return accepted;
  KaLog::Error(ka_base::GetEngineLog(), "%s: accept new socket error\n", m_name);
  return platform::kNoSocket;
}

bool KA_NetSocket::IsReadable() const { return platform::SocketPoll(m_handle).readable; }

bool KA_NetSocket::IsWritable() const { return platform::SocketPoll(m_handle).writable; }

bool KA_NetSocket::HasException() {
  if (!platform::SocketPoll(m_handle).error) return false;
  // This overwrites m_lastError even with 0, so the code of an earlier failure has to be read
  // before this check.
  m_lastError = platform::SocketTakeError(m_handle);
  if (m_lastError != 0 || g_netLogFlag) {
    KaLog::Info(ka_base::GetEngineLog(), "%s: Socket except error = %d\n", m_name, m_lastError);
  }
  return true;
}

// The caller keeps whatever was not taken: if 1000 bytes are offered and 600 is answered, the last
// 400 must be offered again.
int32_t KA_NetSocket::Send(const void* bytes, int32_t length) {
  if (!IsWritable()) return 0;
  int32_t code = 0;
  const int32_t sent = platform::SocketSend(m_handle, bytes, length, &code);
  if (sent >= 0) return sent;
  // Would-block is recorded too although the answer is 0, so a nonzero m_lastError alone does not
  // prove that the connection failed.
  m_lastError = code;
  if (code == platform::kSocketWouldBlock) return 0;
  std::printf("send err %d\n", code);
  return -1;
}

int32_t KA_NetSocket::Recv(void* buffer, int32_t room) {
  // A receive into no room would read as the peer's close.
  if (room <= 0 || !IsReadable()) return 0;
  int32_t code = 0;
  const int32_t got = platform::SocketRecv(m_handle, buffer, room, &code);
  if (got > 0) return got;
  // Zero bytes from a readable stream socket is the peer's close. It becomes -1 because 0 already
  // stands for nothing waiting, and m_lastError keeps its old value, so that code cannot tell a
  // close from a failure.
  if (got == 0) return -1;
  m_lastError = code;
  return code == platform::kSocketWouldBlock ? 0 : -1;
}

bool KA_NetSocket::GetPeerAddress(KA_NetAddress& address) const {
  // The result goes through locals, so the caller's address is untouched when there is no peer.
  uint32_t host = 0;
  uint16_t port = 0;
  if (!platform::SocketPeerAddress(m_handle, &host, &port)) return false;
  address.Set(host, port);
  return true;
}

void KA_NetSocket::SetName(uint8_t type, const char* name) {
  // The type is stored even when name is null.
  m_type = type;
  if (name == nullptr) return;
  // Names accumulate: "KaNet" given "a" becomes "KaNet(a)", and given "b" after that
  // "KaNet(a)(b)". Joining in a separate string keeps the old name intact while it is being read.
  const std::string joined = std::string(m_name) + "(" + name + ")";
  // At most 127 characters are copied, which leaves the last of the 128 bytes for the NUL.
  const size_t length = std::min(joined.size(), sizeof m_name - 1);
  std::memcpy(m_name, joined.data(), length);
  m_name[length] = '\0';
}

}  // namespace ka_net
