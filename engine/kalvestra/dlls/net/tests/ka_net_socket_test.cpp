#include "ka_net_socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ka_net_log_capture.h"
#include "platform/sleep.h"

namespace ka_net {
namespace {

// Loopback answers within milliseconds; the bound only keeps a broken test from hanging.
template <typename Check>
bool Eventually(Check check) {
  for (int i = 0; i < 2000; ++i) {
    if (check()) return true;
    platform::SleepMs(1);
  }
  return false;
}

uint16_t LocalPort(const KA_NetSocket& socket) {
  uint16_t port = 0;
  EXPECT_TRUE(platform::SocketLocalAddress(socket.GetHandle(), nullptr, &port));
  return port;
}

uint32_t LocalAddress(const KA_NetSocket& socket) {
  uint32_t address = 0;
  EXPECT_TRUE(platform::SocketLocalAddress(socket.GetHandle(), &address, nullptr));
  return address;
}

class NetSocketTest : public ::testing::Test {
 protected:
  // A listening socket on 127.0.0.1 with an ephemeral port.
  void StartListener() {
    ASSERT_TRUE(listener.Create(KA_NetSocket::kTypeTcp));
    ASSERT_TRUE(listener.SetReuseAddress(true));
    ASSERT_TRUE(listener.Bind("127.0.0.1", 0));
    ASSERT_TRUE(listener.Listen());
    port = LocalPort(listener);
  }
  // client connected to the listener, server the accepted end.
  void Connect() {
    StartListener();
    ASSERT_TRUE(client.Create(KA_NetSocket::kTypeTcp));
    ASSERT_TRUE(client.Connect("127.0.0.1", port, 0));
    ASSERT_TRUE(Eventually([&] { return client.IsWritable(); }));
    ASSERT_TRUE(Eventually([&] { return listener.IsReadable(); }));
    ASSERT_TRUE(server.Attach(listener.Accept()));
  }

  NetLogCapture log;
  KA_NetSocket listener, client, server;
  uint16_t port = 0;
};

TEST_F(NetSocketTest, AFreshSocket) {
  KA_NetSocket socket;
  EXPECT_STREQ(socket.GetName(), "KaNet");
  EXPECT_EQ(socket.GetType(), 1);
  EXPECT_EQ(socket.GetLastError(), 0);
  EXPECT_FALSE(socket.HasHandle());
  EXPECT_FALSE(socket.Close());
  EXPECT_FALSE(socket.IsReadable());
  EXPECT_FALSE(socket.IsWritable());
  EXPECT_FALSE(socket.HasException());
}

TEST_F(NetSocketTest, NamesNest) {
  KA_NetSocket socket;
  socket.SetName(7, nullptr);
  EXPECT_EQ(socket.GetType(), 7);
  EXPECT_STREQ(socket.GetName(), "KaNet");
  socket.SetName(2, "list");
  socket.SetName(2, "update");
  EXPECT_STREQ(socket.GetName(), "KaNet(list)(update)");
  socket.SetName(2, std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(socket.GetName()), "KaNet(list)(update)(" + std::string(107, 'x'));
}

TEST_F(NetSocketTest, CreateClosesTheSocketItHolds) {
  KA_NetSocket socket;
  ASSERT_TRUE(socket.Create(KA_NetSocket::kTypeTcp));
  const platform::SocketHandle first = socket.GetHandle();
  ASSERT_TRUE(socket.Create(KA_NetSocket::kTypeTcp));
  // Either the number came back for the new socket, or the old one no longer answers.
  EXPECT_TRUE(socket.GetHandle() == first || platform::SocketGetSendBufferSize(first) == -1);
}

TEST_F(NetSocketTest, DatagramAndStreamSockets) {
  KA_NetSocket udp, tcp;
  ASSERT_TRUE(udp.Create(KA_NetSocket::kTypeUdp));
  ASSERT_TRUE(tcp.Create(0));  // any other type is TCP
  // Only a stream socket can listen.
  EXPECT_FALSE(udp.Listen());
  EXPECT_TRUE(log.Has("KaNet: socket start listen error\n"));
  ASSERT_TRUE(tcp.Bind(nullptr, 0));
  EXPECT_TRUE(tcp.Listen());
  EXPECT_GT(tcp.GetSendBufferSize(), 0);
  EXPECT_GT(tcp.GetRecvBufferSize(), 0);
  EXPECT_TRUE(tcp.SetSendBufferSize(16384));
  EXPECT_EQ(tcp.GetSendBufferSize(), 32768);  // Linux keeps twice the request
}

TEST_F(NetSocketTest, BindAddresses) {
  struct Case {
    const char* ip;
    uint32_t bound;
  };
  // "localhost" is this machine only, never every interface.
  const Case cases[] = {{"localhost", 0x7F000001u}, {nullptr, 0}, {"127.0.0.1", 0x7F000001u},
                        {"0.0.0.0", 0}};
  for (const Case& c : cases) {
    KA_NetSocket socket;
    ASSERT_TRUE(socket.Create(KA_NetSocket::kTypeTcp));
    ASSERT_TRUE(socket.Bind(c.ip, 0)) << (c.ip ? c.ip : "null");
    EXPECT_EQ(LocalAddress(socket), c.bound) << (c.ip ? c.ip : "null");
    EXPECT_NE(LocalPort(socket), 0);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(NetSocketTest, BindFailuresAreLogged) {
  StartListener();
  KA_NetSocket second;
  ASSERT_TRUE(second.Create(KA_NetSocket::kTypeTcp));
  EXPECT_FALSE(second.Bind(nullptr, port));
  EXPECT_TRUE(log.Has("KaNet: bind socket error, IP=none, Port=" + std::to_string(port) + "\n"));
  // 192.0.2.1 is reserved for documentation and belongs to no interface here.
  EXPECT_FALSE(second.Bind("192.0.2.1", 4000));
  EXPECT_TRUE(log.Has("KaNet: bind socket error, IP=192.0.2.1, Port=4000\n"));
  EXPECT_FALSE(second.Bind("not an address", 4000));
}

TEST_F(NetSocketTest, ConnectSendReceiveAndPeerAddress) {
  Connect();
  KA_NetAddress peer;
  ASSERT_TRUE(server.GetPeerAddress(peer));
  EXPECT_STREQ(peer.ip, "127.0.0.1");
  EXPECT_EQ(peer.address, 0x7F000001u);
  EXPECT_EQ(peer.port, LocalPort(client));
  KA_NetAddress none;
  EXPECT_FALSE(listener.GetPeerAddress(none));
  EXPECT_STREQ(none.ip, "0.0.0.0");

  char buffer[64];
  EXPECT_EQ(server.Recv(buffer, sizeof buffer), 0);  // nothing waits
  EXPECT_EQ(client.Send("frame", 5), 5);
  ASSERT_TRUE(Eventually([&] { return server.IsReadable(); }));
  EXPECT_EQ(server.Recv(buffer, 0), 0);  // no room is no read, not a close
  EXPECT_EQ(server.Recv(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "frame");

  // A large send goes out in part or whole, never blocks.
  std::vector<uint8_t> big(1 << 22, 0xAB);
  const int32_t sent = client.Send(big.data(), static_cast<int32_t>(big.size()));
  EXPECT_GE(sent, 0);
  EXPECT_LT(sent, static_cast<int32_t>(big.size()));

  client.Close();
  // The peer's close reads as -1 once the data before it is taken.
  int32_t got = 0;
  ASSERT_TRUE(Eventually([&] {
    got = server.Recv(big.data(), static_cast<int32_t>(big.size()));
    return got < 0;
  }));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(NetSocketTest, ConnectByAddressOrName) {
  StartListener();
  KA_NetSocket byAddress, byName;
  ASSERT_TRUE(byAddress.Create(KA_NetSocket::kTypeTcp));
  ASSERT_TRUE(byAddress.Connect(nullptr, port, 0x7F000001u));
  ASSERT_TRUE(byName.Create(KA_NetSocket::kTypeTcp));
  ASSERT_TRUE(byName.Connect("localhost", port, 0));
  EXPECT_TRUE(Eventually([&] { return byAddress.IsWritable() && byName.IsWritable(); }));

  // No host and no address: false without a word.
  KA_NetSocket nowhere;
  ASSERT_TRUE(nowhere.Create(KA_NetSocket::kTypeTcp));
  EXPECT_FALSE(nowhere.Connect(nullptr, port, platform::kAddressNone));
  EXPECT_TRUE(log.lines().empty());

  // A name that does not resolve fails at once with the lookup's text.
  EXPECT_FALSE(nowhere.Connect("no-such-host.invalid", port, 0));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0] == "WSAError: Authoritative answer host not found.\n" ||
              log.lines()[0] == "WSAError: Nonauthoritative host not found, or server failure.\n")
      << log.lines()[0];
}

TEST_F(NetSocketTest, AFailedConnectShowsAsAnException) {
  {
    KA_NetSocket gone;  // a port that was free a moment ago and is listened on no more
    ASSERT_TRUE(gone.Create(KA_NetSocket::kTypeTcp));
    ASSERT_TRUE(gone.Bind("127.0.0.1", 0));
    port = LocalPort(gone);
  }
  ASSERT_TRUE(client.Create(KA_NetSocket::kTypeTcp));
  if (!client.Connect("127.0.0.1", port, 0)) {
    // Refused on the spot.
    EXPECT_EQ(client.GetLastError(), platform::kSocketRefused);
    EXPECT_TRUE(log.Has("KaNet: Socket connect error = 10061\n"));
    return;
  }
  ASSERT_TRUE(Eventually([&] { return client.HasException(); }));
  EXPECT_EQ(client.GetLastError(), platform::kSocketRefused);
  EXPECT_TRUE(log.Has("KaNet: Socket except error = 10061\n"));
}

TEST_F(NetSocketTest, SendToAResetPeerFails) {
  Connect();
  ASSERT_EQ(client.Send("x", 1), 1);
  ASSERT_TRUE(Eventually([&] { return server.IsReadable(); }));
  server.Close();  // unread data: the close resets the connection
  testing::internal::CaptureStdout();
  int32_t result = 0;
  Eventually([&] {
    result = client.Send("more", 4);
    return result < 0;
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(client.GetLastError(), platform::kSocketConnectionReset);
  EXPECT_NE(out.find("send err 10054\n"), std::string::npos) << out;
}

TEST_F(NetSocketTest, AcceptWithNothingWaiting) {
  StartListener();
  EXPECT_EQ(listener.Accept(), platform::kNoSocket);
  EXPECT_TRUE(log.Has("KaNet: accept new socket error\n"));
}

TEST_F(NetSocketTest, AttachAndDetach) {
  Connect();
  EXPECT_FALSE(server.Attach(platform::kNoSocket));
  EXPECT_TRUE(server.HasHandle());
  const platform::SocketHandle handle = server.GetHandle();
  server.Detach();
  EXPECT_FALSE(server.HasHandle());
  // Detached, not closed: the connection still carries data.
  EXPECT_EQ(client.Send("ok", 2), 2);
  KA_NetSocket again;
  ASSERT_TRUE(again.Attach(handle));
  char buffer[4];
  ASSERT_TRUE(Eventually([&] { return again.IsReadable(); }));
  EXPECT_EQ(again.Recv(buffer, sizeof buffer), 2);
}

TEST_F(NetSocketTest, AHandleThatIsNoSocketCannotBeMadeNonBlocking) {
  KA_NetSocket socket;
  socket.SetName(2, "probe");
  // A descriptor number far above any open one.
  EXPECT_TRUE(socket.Attach(1 << 20));
  EXPECT_TRUE(log.Has("KaNet(probe): set nonblocking mode failed,IOCTLSOCKET = -1"));
  EXPECT_FALSE(socket.IsReadable());
  EXPECT_EQ(socket.Send("x", 1), 0);
  EXPECT_EQ(socket.Recv(nullptr, 0), 0);
}

TEST_F(NetSocketTest, ABurstOfConnectsWaitsInTheBacklog) {
  // Far more than a backlog of 5 would keep; none is accepted while they connect.
  StartListener();
  std::vector<std::unique_ptr<KA_NetSocket>> clients;
  for (int i = 0; i < 50; ++i) {
    clients.push_back(std::make_unique<KA_NetSocket>());
    ASSERT_TRUE(clients.back()->Create(KA_NetSocket::kTypeTcp));
    ASSERT_TRUE(clients.back()->Connect("127.0.0.1", port, 0));
  }
  auto connected = [&] {
    int n = 0;
    for (const auto& c : clients) n += c->IsWritable() ? 1 : 0;
    return n;
  };
  Eventually([&] { return connected() == 50; });
  EXPECT_EQ(connected(), 50);
  int accepted = 0;
  while (listener.IsReadable()) {
    KA_NetSocket session;
    if (!session.Attach(listener.Accept())) break;
    ++accepted;
  }
  EXPECT_EQ(accepted, 50);
}

}  // namespace
}  // namespace ka_net
