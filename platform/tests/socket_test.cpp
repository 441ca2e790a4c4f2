/*
 * Drives the socket wrapper over real loopback connections and checks that failures come back as
 * WinSock-style numbers instead of errno values. Pair builds on Listener: the client connects to
 * the listener's kernel-chosen port, and WaitFor polls until each side is ready for the next call.
 * The error out parameter is checked only after a call that failed. A test that closes one end of
 * a Pair early sets that handle to kNoSocket, so that the destructor does not close the same
 * number again.
 */
#include "platform/socket.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <cstring>
#include <string>

#include "platform/sleep.h"

namespace platform {
namespace {

// Polls until the socket reports what ready asks for; loopback answers within a few
// milliseconds, the bound only keeps a broken test from hanging.
bool WaitFor(SocketHandle handle, bool SocketReady::*flag) {
  // Polls before it sleeps, so a socket that is already ready costs no delay. 2000 rounds of 1 ms
  // give up after roughly two seconds or more.
  for (int i = 0; i < 2000; ++i) {
    if (SocketPoll(handle).*flag) return true;
    SleepMs(1);
  }
  return false;
}

// A non-blocking listener on 127.0.0.1 with an ephemeral port.
struct Listener {
  SocketHandle handle = SocketOpen(SocketKind::kStream, nullptr);
  uint16_t port = 0;
  Listener() {
    EXPECT_NE(handle, kNoSocket);
    // With nobody connecting, an accept on this listener answers kSocketWouldBlock at once instead
    // of hanging the test.
    EXPECT_TRUE(SocketSetNonBlocking(handle));
    EXPECT_EQ(SocketBind(handle, kAddressLoopback, 0), 0);
    EXPECT_EQ(SocketListen(handle, 16), 0);
    // Port 0 left the choice to the kernel, so the real number can only be read back after the
    // bind.
    EXPECT_TRUE(SocketLocalAddress(handle, nullptr, &port));
  }
  ~Listener() { SocketClose(handle); }
};

// A connected pair over loopback: client (non-blocking) and the accepted server end.
struct Pair {
  // Declared first, so it is already listening and its port is known when the constructor body
  // connects; it is also destroyed last.
  Listener listener;
  SocketHandle client = SocketOpen(SocketKind::kStream, nullptr);
  SocketHandle server = kNoSocket;
  Pair() {
    EXPECT_TRUE(SocketSetNonBlocking(client));
    const int32_t code = SocketConnect(client, kAddressLoopback, listener.port);
    // Either answer is normal: the handshake may finish at once or still be running. The errno
    // table below maps EINPROGRESS to kSocketInProgress, but an unfinished connect is expected to
    // answer kSocketWouldBlock, as WinSock's does.
    EXPECT_TRUE(code == 0 || code == kSocketWouldBlock) << code;
    EXPECT_TRUE(WaitFor(client, &SocketReady::writable));
    // The non-blocking accept succeeds only once a connection is queued, which is what a readable
    // listener means.
    EXPECT_TRUE(WaitFor(listener.handle, &SocketReady::readable));
    server = SocketAccept(listener.handle, nullptr);
    EXPECT_NE(server, kNoSocket);
  }
  ~Pair() {
    SocketClose(client);
    SocketClose(server);
  }
};

// Several errno values may share one number: EPIPE and ECONNRESET both become
// kSocketConnectionReset. ENOENT stands for the values without a number of their own, which fall
// back to kSocketUnknownError.
TEST(SocketTest, ErrnoBecomesTheWinSockNumber) {
  const struct {
    int error;
    int32_t code;
  } cases[] = {{0, 0},
               {EAGAIN, kSocketWouldBlock},
               {EWOULDBLOCK, kSocketWouldBlock},
               {EINPROGRESS, kSocketInProgress},
               {EINTR, kSocketInterrupted},
               {EFAULT, kSocketBadAddress},
               {EINVAL, kSocketInvalid},
               {EADDRINUSE, kSocketAddressInUse},
               {ENETDOWN, kSocketNetworkDown},
               {ECONNRESET, kSocketConnectionReset},
               {EPIPE, kSocketConnectionReset},
               {ENOTCONN, kSocketNotConnected},
               {ETIMEDOUT, kSocketTimedOut},
               {ECONNREFUSED, kSocketRefused},
               {ENOTSOCK, 10038},
               {EHOSTUNREACH, 10065},
               {ENOENT, kSocketUnknownError}};
  for (const auto& c : cases) EXPECT_EQ(SocketErrorFromErrno(c.error), c.code) << c.error;
}

TEST(SocketTest, AddressTextInHostOrder) {
  EXPECT_EQ(AddressFromText("127.0.0.1"), 0x7F000001u);
  EXPECT_EQ(AddressFromText("192.168.0.7"), 0xC0A80007u);
  // With three parts the last one fills the remaining 16 bits, so 3 becomes 0x0003.
  EXPECT_EQ(AddressFromText("1.2.3"), 0x01020003u);  // inet_addr's short form
  EXPECT_EQ(AddressFromText("localhost"), kAddressNone);
  EXPECT_EQ(AddressFromText("1.2.3.256"), kAddressNone);
  EXPECT_EQ(AddressFromText(""), kAddressNone);
  EXPECT_EQ(AddressFromText(nullptr), kAddressNone);
  EXPECT_EQ(AddressToText(0xC0A80007u), "192.168.0.7");
  EXPECT_EQ(AddressToText(0), "0.0.0.0");
  EXPECT_EQ(AddressToText(0xFFFFFFFFu), "255.255.255.255");
}

TEST(SocketTest, HostNames) {
  uint32_t address = 0;
  EXPECT_EQ(ResolveHostName("localhost", &address), 0);
  EXPECT_EQ(address, kAddressLoopback);
  // A name under ".invalid" never exists; a machine without a resolver says "try again".
  const int32_t code = ResolveHostName("no-such-host.invalid", &address);
  EXPECT_TRUE(code == kSocketHostNotFound || code == kSocketTryAgain) << code;
  EXPECT_EQ(ResolveHostName(nullptr, &address), kSocketBadAddress);
}

TEST(SocketTest, SocketsAreCloseOnExec) {
  Pair pair;
  // The accepted end needs its own check: close-on-exec belongs to a single descriptor and is not
  // inherited from the listener.
  for (SocketHandle handle : {pair.listener.handle, pair.client, pair.server}) {
    EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  }
  const SocketHandle udp = SocketOpen(SocketKind::kDatagram, nullptr);
  // For a bad descriptor fcntl answers -1, which has every bit set and would pass the flag check
  // below, so the handle must be known good first.
  ASSERT_NE(udp, kNoSocket);
  EXPECT_NE(fcntl(udp, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(SocketClose(udp));
  EXPECT_FALSE(SocketClose(kNoSocket));
}

TEST(SocketTest, DataBothWaysAndTheOrderlyClose) {
  Pair pair;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode; without this
  // call the receive on an empty stream would wait forever.
  ASSERT_TRUE(SocketSetNonBlocking(pair.server));
  char buffer[16];
  int32_t error = 0;
  EXPECT_EQ(SocketRecv(pair.server, buffer, sizeof buffer, &error), -1);
  EXPECT_EQ(error, kSocketWouldBlock);
  EXPECT_FALSE(SocketPoll(pair.server).readable);

  EXPECT_EQ(SocketSend(pair.client, "hello", 5, &error), 5);
  ASSERT_TRUE(WaitFor(pair.server, &SocketReady::readable));
  EXPECT_EQ(SocketRecv(pair.server, buffer, sizeof buffer, &error), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  uint32_t address = 0;
  uint16_t port = 0;
  ASSERT_TRUE(SocketPeerAddress(pair.server, &address, &port));
  EXPECT_EQ(address, kAddressLoopback);
  uint16_t clientPort = 0;
  ASSERT_TRUE(SocketLocalAddress(pair.client, nullptr, &clientPort));
  // The port the server sees as its peer is the client's own local port.
  EXPECT_EQ(port, clientPort);

  SocketClose(pair.client);
  pair.client = kNoSocket;
  // The end of the stream also counts as readable. The receive then answers 0, which sets an
  // orderly close apart from the -1 of an empty stream.
  ASSERT_TRUE(WaitFor(pair.server, &SocketReady::readable));
  EXPECT_EQ(SocketRecv(pair.server, buffer, sizeof buffer, &error), 0);
}

TEST(SocketTest, SendingToAClosedPeerFailsWithoutSignal) {
  Pair pair;
  // A reset instead of an orderly close: the peer's unread data makes close send RST.
  int32_t error = 0;
  ASSERT_EQ(SocketSend(pair.client, "x", 1, &error), 1);
  // The byte must have arrived before the close; with nothing unread, close would end the
  // connection in the orderly way.
  ASSERT_TRUE(WaitFor(pair.server, &SocketReady::readable));
  SocketClose(pair.server);
  pair.server = kNoSocket;
  // Without MSG_NOSIGNAL one of these sends would end the test program with SIGPIPE.
  int32_t result = 0;
  // A send can still succeed before the reset has been processed, so the loop repeats until the
  // first failure. Whether the kernel then says ECONNRESET or EPIPE makes no difference, as both
  // map to the same number.
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = SocketSend(pair.client, "more", 4, &error);
    SleepMs(1);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, kSocketConnectionReset);
}

TEST(SocketTest, AFailedConnectShowsAsAnError) {
  uint16_t port = 0;
  {
    Listener closed;  // a port that was just free, no longer listened on
    port = closed.port;
  }
  const SocketHandle client = SocketOpen(SocketKind::kStream, nullptr);
  ASSERT_TRUE(SocketSetNonBlocking(client));
  const int32_t code = SocketConnect(client, kAddressLoopback, port);
  // The refusal may arrive at once from the connect or later through polling, depending on timing,
  // so both paths are accepted.
  if (code == kSocketWouldBlock) {
    ASSERT_TRUE(WaitFor(client, &SocketReady::error));
    EXPECT_EQ(SocketTakeError(client), kSocketRefused);
    // Reading the error clears it.
    EXPECT_EQ(SocketTakeError(client), 0);
  } else {
    EXPECT_EQ(code, kSocketRefused);
  }
  SocketClose(client);
}

TEST(SocketTest, BindAndListenFailuresAnswerTheirNumbers) {
  Listener first;
  const SocketHandle second = SocketOpen(SocketKind::kStream, nullptr);
  EXPECT_EQ(SocketBind(second, kAddressLoopback, first.port), kSocketAddressInUse);
  SocketClose(second);
  EXPECT_EQ(SocketBind(kNoSocket, kAddressLoopback, 0), 10009);
  EXPECT_EQ(SocketListen(kNoSocket, 5), 10009);
  int32_t error = 0;
  EXPECT_EQ(SocketAccept(first.handle, &error), kNoSocket);
  EXPECT_EQ(error, kSocketWouldBlock);
  // A socket that cannot be polled reports nothing.
  const SocketReady none = SocketPoll(kNoSocket);
  EXPECT_FALSE(none.readable || none.writable || none.error);
}

TEST(SocketTest, BufferSizes) {
  const SocketHandle handle = SocketOpen(SocketKind::kStream, nullptr);
  EXPECT_GT(SocketGetSendBufferSize(handle), 0);
  EXPECT_GT(SocketGetRecvBufferSize(handle), 0);
  // Linux caps the request at net.core.wmem_max before doubling it, so the exact 65536 below needs
  // that limit to be at least 32768.
  ASSERT_TRUE(SocketSetSendBufferSize(handle, 32768));
  // Linux keeps twice what it was asked for.
  EXPECT_EQ(SocketGetSendBufferSize(handle), 65536);
  EXPECT_TRUE(SocketSetReuseAddress(handle, true));
  SocketClose(handle);
  EXPECT_EQ(SocketGetSendBufferSize(kNoSocket), -1);
  EXPECT_EQ(SocketGetRecvBufferSize(kNoSocket), -1);
}

}  // namespace
}  // namespace platform
