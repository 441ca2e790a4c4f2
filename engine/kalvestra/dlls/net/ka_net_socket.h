// KA_NetSocket: one socket of the network library. Sessions, the server's listener and the
// device's start-up probe each own one. Every socket is non-blocking and every readiness question
// is a zero-timeout poll, so no call here ever waits (a host-name lookup in Connect excepted).
//
// Contract:
//  - The socket owns its handle: the destructor and Close close it, Create closes one it already
//    holds before it makes the new one; Detach gives it up without closing.
//  - Failures answer false, 0 or -1 as each operation says, never throw, and keep the WinSock
//    number of a failed send, receive, connect or exception check as the last error.
//  - Log lines go to the engine's root logger with the socket's name for "%s"; the name is "KaNet"
//    until SetName adds to it.
//  - A socket belongs to the one thread that ticks the network device; nothing is locked.
#pragma once
#include <cstdint>

#include "ka_net_address.h"
#include "platform/socket.h"

namespace ka_net {

// The process-wide net log flag: when on, the library also logs the expected events of a session
// (a failed connect, a socket exception with code 0). Off until the network device reads its
// configuration; written only there, on the thread that ticks the device.
void kaNetSetLogFlag(bool on);
bool kaNetLogFlag();

class KA_NetSocket {
 public:
  // Create's types. Any type but kTypeUdp makes a TCP socket.
  static constexpr int32_t kTypeUdp = 1;
  static constexpr int32_t kTypeTcp = 2;
  // Room of the name with its NUL.
  static constexpr int kNameSize = 128;

  // No handle, last error 0, type 1, name "KaNet".
  KA_NetSocket();
  // Closes the handle when there is one.
  virtual ~KA_NetSocket();
  KA_NetSocket(const KA_NetSocket&) = delete;
  KA_NetSocket& operator=(const KA_NetSocket&) = delete;

  // Closes a handle already held, then makes a UDP socket for kTypeUdp and a TCP socket for any
  // other type, non-blocking (a failure of that is only logged). False when no socket could be
  // made; the socket then holds no handle.
  bool Create(int32_t type);
  // Takes an accepted handle (closing one already held) and makes it non-blocking; true.
  bool Attach(platform::SocketHandle handle);
  // Forgets the handle without closing it.
  void Detach();
  // Closes the handle. False when there is none.
  bool Close();
  // Makes the handle non-blocking; logs "%s: set nonblocking mode failed,IOCTLSOCKET = %d" and
  // answers false when that fails.
  bool SetNonBlocking();
  // SO_REUSEADDR on or off; false when refused.
  bool SetReuseAddress(bool on);
  // SO_SNDBUF in bytes; false when refused.
  bool SetSendBufferSize(int32_t bytes);
  // SO_SNDBUF and SO_RCVBUF in bytes, or -1 when they cannot be read.
  int32_t GetSendBufferSize() const;
  int32_t GetRecvBufferSize() const;

  // Binds to ip:port. A null ip binds every interface; "localhost" binds only the loopback
  // address 127.0.0.1; any other text is read as a dotted address, and text that is none fails
  // like a refused bind. Logs
  // "%s: bind socket error, IP=%s, Port=%d\n" (the ip, or "none" for null) and answers false when
  // the bind fails.
  bool Bind(const char* ip, int32_t port);
  // Starts listening with the backlog of the build's settings (ka_settings::kListenBacklog); logs
  // "%s: socket start listen error\n" and answers false when refused.
  bool Listen();
  // Starts a non-blocking connect to host:port, or to the host-order address when host is null.
  // A host that is no dotted address is looked up by name; a failed lookup logs its
  // "WSAError: ..." text and answers false. No host and no address answers false without a log.
  // True when the connect completed or is under way: its outcome shows later through IsWritable
  // (connected) or HasException (failed). Any other failure keeps the code as the last error,
  // logs "%s: Socket connect error = %d\n" and answers false.
  bool Connect(const char* host, int32_t port, uint32_t address);
  // Accepts one waiting connection; the handle belongs to the caller (hand it to Attach).
  // platform::kNoSocket, after logging "%s: accept new socket error\n", when none was accepted.
  platform::SocketHandle Accept();

  // Whether a zero-timeout poll finds data (or a waiting connection, or the peer's close).
  bool IsReadable() const;
  // Whether a zero-timeout poll finds send room (after a connect: the connect completed).
  bool IsWritable() const;
  // Whether a zero-timeout poll finds an error pending (while connecting: the connect failed).
  // Then the pending error becomes the last error, "%s: Socket except error = %d\n" is logged at
  // info priority (unless the code is 0 and the net log flag is off) and the answer is true.
  bool HasException();

  // Sends up to length bytes. Answers the count sent (possibly less than length), 0 when the
  // socket is not writable or the send would block, and -1 on any other failure, which also
  // prints "send err %d\n" with the code on standard output. Failures keep the last error.
  int32_t Send(const void* bytes, int32_t length);
  // Receives up to room bytes. Answers the count, 0 when nothing waits (not readable, or the
  // receive would block), and -1 when the peer closed the connection or the receive failed (the
  // code of a failure is kept as the last error).
  int32_t Recv(void* buffer, int32_t room);

  // Fills address with the connected peer's address; false when there is none.
  bool GetPeerAddress(KA_NetAddress& address) const;
  // Stores the type (not interpreted); with a name, the name becomes "%s(%s)" of the current name
  // and the given one, cut to 127 characters.
  void SetName(uint8_t type, const char* name);

  const char* GetName() const { return m_name; }
  uint8_t GetType() const { return m_type; }
  int32_t GetLastError() const { return m_lastError; }
  platform::SocketHandle GetHandle() const { return m_handle; }
  bool HasHandle() const { return m_handle != platform::kNoSocket; }

 private:
  platform::SocketHandle m_handle = platform::kNoSocket;
  int32_t m_lastError = 0;
  char m_name[kNameSize] = "KaNet";
  uint8_t m_type = 1;
};

}  // namespace ka_net
