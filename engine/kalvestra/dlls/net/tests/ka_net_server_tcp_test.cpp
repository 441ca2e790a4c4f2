// The TCP server over loopback: against the project's own client sessions, and against plain
// sockets driven by hand that read the seed byte by byte, send what they like, or vanish.
#include "ka_net_server_tcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ka_net_device_fixture.h"

namespace ka_net {
namespace {

using ka_base::KaMemPacket;

// Drives a listening TCP server through its device in a single thread, so accepts, reads, closes
// and deletion happen only while a test ticks. SetUp creates the server, Listen binds it to a free
// port and stores that port, and the peers then connect to it. The peers are either client
// sessions of the same device or raw sockets, which go through RawSeeded first because the seed
// leads their byte stream. Server callbacks collect in the shared events object, and most tests
// tick until an expected event shows up there. Time limits are reached by advancing the fixture's
// clock, not by waiting.
class NetServerTest : public NetDeviceFixture {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, since the device used on the next line belongs to the base
    // fixture.
    NetDeviceFixture::SetUp();
    server = static_cast<KA_NetServerTcp*>(device.CreateServer(kNetTypeTcp));
    ASSERT_NE(server, nullptr);
  }
  void Listen(KA_NetServerNotify* notify) {
    // Port 0 lets the system pick a free port, so tests cannot collide on a fixed one; the real
    // number is read back for the peers.
    ASSERT_TRUE(server->Listen("localhost", 0, notify));
    ASSERT_TRUE(server->GetLocalAddress(nullptr, &port));
  }
  std::function<void()> Pumper() {
    // A raw peer's wait has to keep the server running, as both share this thread; without the
    // pump the awaited bytes would never be sent. The function captures the fixture and must not
    // outlive it.
    return [this] { Pump(); };
  }
  // A plain connection that has read its seed message; answers the seed.
  uint32_t RawSeeded(RawConnection& raw) {
    raw = RawConnection::To(port);
    const std::string seed = raw.Receive(17, Pumper());
    // EXPECT rather than ASSERT, because fatal assertions only compile in functions returning
    // void. The explicit return of 0 then keeps the code below from indexing into a short string.
    EXPECT_EQ(seed.size(), 17u);
    if (seed.size() != 17) return 0;
    // A control frame with sequence 0, in the clear: u16 11, u32 110, u32 seed.
    EXPECT_EQ(seed.substr(0, 13), ControlFrame(0, U16(11) + U32(110) + U32(0)).substr(0, 13));
    uint32_t value = 0;
    // The seed is the last four bytes, lowest byte first, so the loop runs from the top byte down:
    // 78 56 34 12 becomes 0x12345678.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(seed[13 + i]);
    return value;
  }

  ServerEvents events;
  KA_NetServerTcp* server = nullptr;
  uint16_t port = 0;
};

TEST_F(NetServerTest, OwnClientAndServerExchangeScrambledCompressedPackets) {
  Listen(&events);
  uint32_t address = 0;
  ASSERT_TRUE(server->GetLocalAddress(&address, nullptr));
  EXPECT_EQ(address, platform::kAddressLoopback);  // "localhost" is the loopback address only

  // The server answers every packet with the packet reversed.
  events.onReceive = [](KA_NetServer*, KA_NetClient* session, KaMemPacket* packet) {
    std::string text = PacketBytes(*packet);
    std::reverse(text.begin(), text.end());
    KaMemPacket answer(KaMemPacket::kMaxBytes, 0);
    answer.BeginWrite();
    answer.WriteBytes(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_TRUE(session->SendPacket(&answer));
  };
  ClientEvents client;
  KA_NetClientTcp* session = NewClient(&client, true);
  ASSERT_TRUE(session->Connect("localhost", port));
  ASSERT_TRUE(TickUntil([&] { return client.Has("connect 0"); }));
  EXPECT_EQ(events.events, std::vector<std::string>{"accept"});
  KA_NetAddress peer;
  ASSERT_TRUE(session->GetPeerAddress(peer));
  EXPECT_STREQ(peer.ip, "127.0.0.1");
  EXPECT_EQ(peer.port, port);

  // Long runs of one letter compress well, which the saving checks at the end depend on; the sizes
  // are 5, 5004 and 60000 bytes.
  const std::string texts[] = {"short", std::string(5000, 'c') + "tail", std::string(60000, 'z')};
  KaMemPacket packet(KaMemPacket::kMaxBytes, 0);
  for (const std::string& text : texts) {
    packet.BeginWrite();
    packet.WriteBytes(text.data(), static_cast<int32_t>(text.size()));
    ASSERT_TRUE(session->SendPacket(&packet));
  }
  ASSERT_TRUE(TickUntil([&] { return client.packets.size() == 3; }));
  for (int i = 0; i < 3; ++i) {
    // Comparing by index also proves that order is kept in both directions.
    EXPECT_EQ(events.packets[i], texts[i]);
    EXPECT_EQ(client.packets[i], std::string(texts[i].rbegin(), texts[i].rend()));
  }
  KA_NetStats stats;
  session->GetStats(&stats);
  EXPECT_GT(stats.sendSaving, 0.5f);
  EXPECT_GT(stats.receiveSaving, 0.5f);
}

TEST_F(NetServerTest, EveryAcceptedSessionIsSeededAndScrambles) {
  Listen(&events);
  RawConnection raw;
  const uint32_t seed = RawSeeded(raw);
  // The top bit is set in a seed from the server. The 0 that RawSeeded returns on failure is
  // caught here too.
  EXPECT_NE(seed & 0x80000000u, 0u);
  ASSERT_TRUE(TickUntil([&] { return events.sessions.size() == 1; }));
  // One key serves both directions: it scrambles what the peer sends and matches what the server
  // sends back.
  const std::string key = HandKey(seed);

  raw.Send(Scramble(DataFrame(0, "from a peer by hand"), key));
  ASSERT_TRUE(TickUntil([&] { return events.packets.size() == 1; }));
  EXPECT_EQ(events.packets[0], "from a peer by hand");

  KaMemPacket packet;
  FillPacket(packet, "to the peer");
  ASSERT_TRUE(events.sessions[0]->SendPacket(&packet));
  // The server's own frames go on from the seed's sequence 0.
  EXPECT_EQ(raw.Receive(18, Pumper()), Scramble(DataFrame(1, "to the peer"), key));
}

TEST_F(NetServerTest, TwentyAcceptsPerTick) {
  Listen(&events);
  std::vector<RawConnection> raws;
  // All 25 connect before the first tick, so they wait in the listener's queue together. The first
  // tick takes 20 and the second the remaining 5.
  for (int i = 0; i < 25; ++i) raws.push_back(RawConnection::To(port));
  device.Tick(0);
  EXPECT_EQ(server->GetSessionCount(), 20u);
  device.Tick(0);
  EXPECT_EQ(server->GetSessionCount(), 25u);
  EXPECT_EQ(events.Count("accept"), 25);
}

TEST_F(NetServerTest, ManySessionsAtOnce) {
  Listen(&events);
  events.onReceive = [](KA_NetServer*, KA_NetClient* session, KaMemPacket* packet) {
    EXPECT_TRUE(session->SendPacket(packet));
  };
  constexpr int kClients = 60;
  std::vector<std::unique_ptr<ClientEvents>> clients;
  std::vector<KA_NetClientTcp*> sessions;
  for (int i = 0; i < kClients; ++i) {
    // Each events object is allocated on its own, so the address given to NewClient stays valid
    // when the vector grows.
    clients.push_back(std::make_unique<ClientEvents>());
    sessions.push_back(NewClient(clients.back().get()));
    ASSERT_TRUE(sessions.back()->Connect("127.0.0.1", port));
  }
  auto all = [&](const std::function<bool(ClientEvents&)>& test) {
    for (auto& c : clients) {
      if (!test(*c)) return false;
    }
    return true;
  };
  ASSERT_TRUE(TickUntil([&] { return all([](ClientEvents& c) { return c.Has("connect 0"); }); }));
  for (int i = 0; i < kClients; ++i) {
    KaMemPacket packet;
    // A different text per client makes an answer sent to the wrong session show up as a mismatch.
    FillPacket(packet, "client " + std::to_string(i));
    ASSERT_TRUE(sessions[i]->SendPacket(&packet));
  }
  ASSERT_TRUE(TickUntil([&] { return all([](ClientEvents& c) { return !c.packets.empty(); }); }));
  for (int i = 0; i < kClients; ++i)
    EXPECT_EQ(clients[i]->packets, std::vector<std::string>{"client " + std::to_string(i)});
  // No session may have been dropped along the way: all 60 are still held after the exchange.
  EXPECT_EQ(server->GetSessionCount(), static_cast<size_t>(kClients));
}

TEST_F(NetServerTest, GarbageFromClientsEndsTheirSessionsOnly) {
  Listen(&events);
  ClientEvents goodEvents;
  KA_NetClientTcp* good = NewClient(&goodEvents);
  ASSERT_TRUE(good->Connect("127.0.0.1", port));
  // The good client is fully connected before any garbage is sent, so its survival says something
  // about isolation.
  ASSERT_TRUE(TickUntil([&] { return goodEvents.Has("connect 0"); }));

  const std::string bad[] = {
      std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8),  // no frame at all
      DataFrame(7, "a wrong sequence number, in the clear"),
      Frame(0x40, 2000, 0, "bits the body does not hold"),
      ControlFrame(0, U16(11) + U32(110)),  // a cut seed message
  };
  // The raw connections are kept until the end of the test, so that the sessions which end do so
  // because of their bytes and not because a peer closed.
  std::vector<RawConnection> raws(std::size(bad));
  for (size_t i = 0; i < std::size(bad); ++i) {
    RawSeeded(raws[i]);
    raws[i].Send(bad[i]);
  }
  ASSERT_TRUE(TickUntil([&] { return events.Count("close 0") == 3; }));
  EXPECT_EQ(events.Count("error"), 3);
  // The cut control message is ignored; that session and the good client go on.
  EXPECT_EQ(server->GetSessionCount(), 2u);
  KaMemPacket packet;
  FillPacket(packet, "still served");
  ASSERT_TRUE(good->SendPacket(&packet));
  ASSERT_TRUE(TickUntil([&] { return !events.packets.empty(); }));
  EXPECT_EQ(events.packets, std::vector<std::string>{"still served"});
}

TEST_F(NetServerTest, AWrongSequenceGivesErrorThenCloseOnTheNextTick) {
  Listen(&events);
  RawConnection raw;
  const std::string key = HandKey(RawSeeded(raw));
  ASSERT_TRUE(TickUntil([&] { return events.sessions.size() == 1; }));
  // Both frames go out in one send, so the server can find them in the same read. After sequence 0
  // the next must be 1, so 5 is the error.
  raw.Send(Scramble(DataFrame(0, "good"), key) + Scramble(DataFrame(5, "bad"), key));
  ASSERT_TRUE(TickUntil([&] { return events.Count("error") == 1; }));
  // The good frame came first and in the same tick; the close follows on the next one.
  EXPECT_EQ(events.packets, std::vector<std::string>{"good"});
  EXPECT_EQ(events.events, (std::vector<std::string>{"accept", "error"}));
  device.Tick(0);
  EXPECT_EQ(events.events, (std::vector<std::string>{"accept", "error", "close 0"}));
  EXPECT_EQ(server->GetSessionCount(), 0u);
  EXPECT_TRUE(raw.SeesClose(Pumper()));
}

TEST_F(NetServerTest, AServerWithoutNotifyObjectSurvivesGarbage) {
  // With no notify object no event is recorded, so the session count is the only thing left to
  // check.
  Listen(nullptr);
  RawConnection raws[3];
  RawSeeded(raws[0]);
  raws[0].Send(std::string(100, '\x47'));
  RawSeeded(raws[1]);
  raws[1].Send(ControlFrame(0, U16(11) + U32(111) + U32(0)) + ControlFrame(1, U16(12) + U32(9)));
  RawSeeded(raws[2]);
  // The whole frame would be 16 bytes; 9 of them are the 7-byte header and two letters, and then
  // the peer closes.
  raws[2].Send(DataFrame(0, "half a fr").substr(0, 9));
  raws[2].Close();
  for (int i = 0; i < 20; ++i) Pump();
  Advance(1);
  ASSERT_TRUE(TickUntil([&] { return server->GetSessionCount() == 0; }));
}

TEST_F(NetServerTest, APeerThatVanishesMidFrame) {
  Listen(&events);
  RawConnection raw;
  const std::string key = HandKey(RawSeeded(raw));
  ASSERT_TRUE(TickUntil([&] { return events.sessions.size() == 1; }));
  // 12 of 21 bytes: the header is complete, but only 5 of the 14 body bytes ever arrive.
  raw.Send(Scramble(DataFrame(0, "never finished"), key).substr(0, 12));
  // These rounds give the server time to take in the partial frame before the close reaches it.
  for (int i = 0; i < 5; ++i) Pump();
  raw.Close();
  ASSERT_TRUE(TickUntil([&] { return events.Count("close 0") == 1; }));
  EXPECT_TRUE(events.packets.empty());
  EXPECT_EQ(server->GetSessionCount(), 0u);
}

TEST_F(NetServerTest, IdleSessionsEndAfterThreeMinutesAndPingBefore) {
  Listen(&events);
  RawConnection raw;
  RawSeeded(raw);
  ASSERT_TRUE(TickUntil([&] { return events.sessions.size() == 1; }));
  Advance(30001);
  device.Tick(0);
  const std::string ping = raw.Receive(13, Pumper());
  ASSERT_EQ(ping.size(), 13u);
  EXPECT_EQ(static_cast<uint8_t>(ping[0]), 0x44);  // control frames are never scrambled
  // The seed message used sequence 0, so the ping carries 1; the 12 behind it is the message type.
  EXPECT_EQ(ping.substr(5, 4), U16(1) + U16(12));
  // Nothing received since the accept: at 180000 ms the session lives, past it the tick that
  // finds the silence also reports the end.
  Advance(149999);
  device.Tick(0);
  EXPECT_EQ(events.Count("close 0"), 0);
  Advance(1);
  device.Tick(0);
  EXPECT_EQ(events.Count("close 0"), 1);
}

TEST_F(NetServerTest, ClosedServerIsDeletedWithItsSessions) {
  Listen(&events);
  RawConnection raw;
  RawSeeded(raw);
  ASSERT_TRUE(TickUntil([&] { return events.sessions.size() == 1; }));
  server->Close(0);
  device.Tick(0);
  // Close only marks the server; it outlives a tick at the same clock time and goes once the clock
  // has moved on. After that the server pointer dangles and must not be used.
  EXPECT_EQ(device.GetServerCount(), 1u);
  Advance(1);
  device.Tick(0);
  EXPECT_EQ(device.GetServerCount(), 0u);
  // The wait only sleeps, because the sockets are already closed and no tick is needed to finish
  // the job.
  EXPECT_TRUE(raw.SeesClose([] { platform::SleepMs(1); }));
  EXPECT_EQ(events.Count("close 0"), 0);  // deleted with the server, not reported
}

TEST_F(NetServerTest, AnAddressInUseFailsTheListen) {
  Listen(&events);
  KA_NetServer* second = device.CreateServer(kNetTypeTcp);
  // The first server holds this port on the loopback address, so the bind fails and the second
  // server stays without a listener.
  EXPECT_FALSE(second->Listen("127.0.0.1", port, &events));
  EXPECT_TRUE(log.Has("KaNet: bind socket error, IP=127.0.0.1, Port=" + std::to_string(port) + "\n"));
  second->Process();  // no listener: nothing
  EXPECT_FALSE(second->SetOption("any", 1));
  EXPECT_EQ(second->GetOption("any"), 0u);
}

}  // namespace
}  // namespace ka_net
