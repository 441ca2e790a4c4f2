// The client session against a peer driven by hand: every frame the peer sends is written out
// byte by byte here, and every frame the session sends is compared with bytes built the same way,
// so a session and a server that shared a misreading of the format could not pass.
#include "ka_net_client_tcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "ka_compress.h"
#include "ka_net_device_fixture.h"

namespace ka_net {
namespace {

using ka_base::KaMemPacket;

class NetClientTest : public NetDeviceFixture {
 protected:
  std::function<void()> Pumper() {
    return [this] { Pump(); };
  }
  // A client connected to the hand-driven peer, waiting for its seed.
  void Connect(bool sendCompressed = false) {
    client = NewClient(&events, sendCompressed);
    ASSERT_TRUE(client->Connect("127.0.0.1", listener.Port()));
    EXPECT_EQ(client->GetState(), kNetStateConnecting);
    peer = listener.Accept(Pumper());
    ASSERT_TRUE(TickUntil([&] { return client->GetState() == kNetStateWaitSeed; }));
  }
  // Connected and seeded: the handshake is complete.
  void Handshake(uint32_t seed, bool sendCompressed = false) {
    Connect(sendCompressed);
    peer.Send(SeedFrame(seed));
    ASSERT_TRUE(TickUntil([&] { return events.Has("connect 0"); }));
    EXPECT_EQ(client->GetState(), kNetStateConnected);
  }
  std::string PeerReads(size_t n) { return peer.Receive(n, Pumper()); }
  // Ticks until the session reported its end.
  bool Closed() {
    return TickUntil([&] {
      for (const std::string& e : events.events) {
        if (e.rfind("close ", 0) == 0) return true;
      }
      return false;
    });
  }

  RawListener listener;
  RawConnection peer;
  ClientEvents events;
  KA_NetClientTcp* client = nullptr;
};

TEST_F(NetClientTest, SeedZeroHandshakeThenPlainFramesBothWays) {
  Handshake(0);
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 0"});

  // 12 bits (two bytes of bits) and five bytes: body 7, sequence 0, no flag but the base.
  KaMemPacket packet;
  FillPacket(packet, "hello", std::string("\xA5\x0F", 2), 12);
  ASSERT_TRUE(client->SendPacket(&packet));
  EXPECT_EQ(PeerReads(14), Frame(0x40, 12, 0, std::string("\xA5\x0F", 2) + "hello"));
  ASSERT_TRUE(client->SendPacket(&packet));
  EXPECT_EQ(PeerReads(14).substr(5, 2), U16(1));

  // The peer's first frame after its seed carries 1.
  peer.Send(DataFrame(1, "abc") + Frame(0x40, 9, 2, std::string("\x01\x01", 2) + "xyz"));
  ASSERT_TRUE(TickUntil([&] { return events.packets.size() == 2; }));
  EXPECT_EQ(events.packets[0], "abc");
  EXPECT_EQ(events.packets[1], "xyz");

  KA_NetStats stats;
  client->GetStats(&stats);
  EXPECT_EQ(stats.framesSent, 2u);
  EXPECT_EQ(stats.framesReceived, 3u);  // the seed, then two data frames
  EXPECT_EQ(stats.wireBytesSent, 28u);
  EXPECT_EQ(stats.wireBytesReceived, 17u + 10u + 12u);

  // Rates over the window since the connection came up, taken once more than a second passed.
  Advance(1000);
  Pump();
  client->GetStats(&stats);
  EXPECT_EQ(stats.sendRate, 0u);
  Advance(1000);
  Pump();
  client->GetStats(&stats);
  EXPECT_EQ(stats.sendRate, 14u);     // 28 bytes in 2 s
  EXPECT_EQ(stats.receiveRate, 19u);  // 39 bytes in 2 s, truncated
  EXPECT_EQ(stats.averageSendRate, 14u);
  EXPECT_EQ(stats.averageReceiveRate, 19u);
}

TEST_F(NetClientTest, ScrambledFramesForAFixedSeed) {
  const uint32_t seed = 0x9234ABCD;
  const std::string key = HandKey(seed);
  Handshake(seed);

  // A body longer than the key: the byte at offset 5 + 32 meets key[0] again.
  const std::string text = "a data part that runs past the thirty-two key bytes";
  KaMemPacket packet;
  FillPacket(packet, text);
  ASSERT_TRUE(client->SendPacket(&packet));
  const std::string plain = DataFrame(0, text);
  const std::string wire = PeerReads(plain.size());
  EXPECT_EQ(wire, Scramble(plain, key));
  EXPECT_EQ(static_cast<uint8_t>(wire[0]), 0x41);
  EXPECT_EQ(static_cast<uint8_t>(wire[5 + 32]), static_cast<uint8_t>(plain[5 + 32] ^ key[0]));

  peer.Send(Scramble(DataFrame(1, text), key));
  ASSERT_TRUE(TickUntil([&] { return events.packets.size() == 1; }));
  EXPECT_EQ(events.packets[0], text);
}

TEST_F(NetClientTest, CompressedFramesBothWays) {
  Handshake(0, true);
  const std::string text(3000, 'k');

  // What the session sends: flag 0x42, the bit count of the plain body, the LZO form of it.
  KaMemPacket packet;
  FillPacket(packet, text);
  ASSERT_TRUE(client->SendPacket(&packet));
  const std::string header = PeerReads(7);
  ASSERT_EQ(header.size(), 7u);
  EXPECT_EQ(static_cast<uint8_t>(header[0]), 0x42);
  EXPECT_EQ(header.substr(1, 2), U16(0));
  EXPECT_EQ(header.substr(5, 2), U16(0));
  const uint32_t bodySize = static_cast<uint8_t>(header[3]) | (static_cast<uint8_t>(header[4]) << 8);
  EXPECT_LT(bodySize, text.size());
  const std::string body = PeerReads(bodySize);
  std::string unpacked(text.size() + 64, '\0');
  EXPECT_EQ(ka_base::kaDecompressLZO(body.data(), bodySize, unpacked.data(),
                                     static_cast<uint32_t>(unpacked.size())),
            static_cast<int>(text.size()));
  unpacked.resize(text.size());
  EXPECT_EQ(unpacked, text);

  // A body that does not shrink goes plain.
  std::string noise;
  std::minstd_rand random(12345);
  for (int i = 0; i < 200; ++i) noise += static_cast<char>(random() & 0xFF);
  FillPacket(packet, noise);
  ASSERT_TRUE(client->SendPacket(&packet));
  EXPECT_EQ(PeerReads(noise.size() + 7), DataFrame(1, noise));

  // What it receives: an LZO body made by the LZO library itself.
  std::string packed(ka_base::kaCompressLZOBound(static_cast<uint32_t>(text.size())), '\0');
  const int packedSize =
      ka_base::kaCompressLZO(text.data(), static_cast<uint32_t>(text.size()), packed.data());
  ASSERT_GT(packedSize, 0);
  packed.resize(static_cast<size_t>(packedSize));
  peer.Send(Frame(0x42, 0, 1, packed));
  ASSERT_TRUE(TickUntil([&] { return events.packets.size() == 1; }));
  EXPECT_EQ(events.packets[0], text);

  KA_NetStats stats;
  client->GetStats(&stats);
  EXPECT_GT(stats.sendSaving, 0.5f);
  EXPECT_GT(stats.receiveSaving, 0.5f);
}

TEST_F(NetClientTest, CompressedFramesRefusedAreDroppedButCounted) {
  Handshake(0);
  client->SetCompress(false, false);
  std::string packed(1024, '\0');
  const std::string text(500, 'z');
  packed.resize(static_cast<size_t>(ka_base::kaCompressLZO(text.data(), 500, packed.data())));
  // The refused frame used sequence 1; the next one must carry 2. A body that is no LZO form at
  // all is dropped the same way, without closing.
  peer.Send(Frame(0x42, 0, 1, packed) + DataFrame(2, "after"));
  ASSERT_TRUE(TickUntil([&] { return events.packets.size() == 1; }));
  EXPECT_EQ(events.packets[0], "after");
  client->SetCompress(false, true);
  peer.Send(Frame(0x42, 0, 3, std::string(4, '\xFF')) + DataFrame(4, "still here"));
  ASSERT_TRUE(TickUntil([&] { return events.packets.size() == 2; }));
  EXPECT_EQ(events.packets[1], "still here");
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 0"});
}

TEST_F(NetClientTest, PeerProofValuesInOrderEnableCompressedFrames) {
  const uint32_t* proof = ka_settings::kPeerProof;
  struct Case {
    std::vector<uint32_t> values;
    bool enables;
  };
  const Case cases[] = {
      {{proof[0], proof[1], proof[2]}, true},
      {{proof[0], 0x12345678, proof[1], proof[2]}, false},
      {{proof[0], 0x12345678, proof[0], proof[1], proof[2]}, true},
      {{proof[1], proof[2]}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    Handshake(0);
    client->SetCompress(false, false);
    uint16_t sequence = 1;
    std::string bytes;
    for (uint32_t value : c.values) bytes += ControlFrame(sequence++, U16(5614) + U32(value));
    std::string packed(1024, '\0');
    const std::string text(400, 'p');
    packed.resize(static_cast<size_t>(ka_base::kaCompressLZO(text.data(), 400, packed.data())));
    bytes += Frame(0x42, 0, sequence, packed);
    bytes += DataFrame(static_cast<uint16_t>(sequence + 1), "marker");
    peer.Send(bytes);
    ASSERT_TRUE(TickUntil([&] { return !events.packets.empty() && events.packets.back() == "marker"; }));
    EXPECT_EQ(events.packets.size(), c.enables ? 2u : 1u);
    client->Close(0);
    events = ClientEvents();
  }
}

TEST_F(NetClientTest, PingIsAnsweredAndPongGivesTheRoundTrip) {
  Handshake(0);
  peer.Send(ControlFrame(1, U16(12) + U32(0x11223344)));
  EXPECT_EQ(PeerReads(13), ControlFrame(0, U16(13) + U32(0x11223344)));

  peer.Send(ControlFrame(2, U16(13) + U32(g_netTestNow - 250)));
  KA_NetStats stats;
  ASSERT_TRUE(TickUntil([&] {
    client->GetStats(&stats);
    return stats.roundTripMs == 250;
  }));
  // Control messages are no packets for the owner; unknown ones and cut ones are ignored.
  peer.Send(ControlFrame(3, U16(999) + U32(1)) + ControlFrame(4, std::string("\x0C", 1)) +
            DataFrame(5, "data"));
  ASSERT_TRUE(TickUntil([&] { return !events.packets.empty(); }));
  EXPECT_EQ(events.packets, std::vector<std::string>{"data"});
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 0"});
}

TEST_F(NetClientTest, PingBeforeTheSeedIsReadButNotAnswered) {
  Connect();
  peer.Send(ControlFrame(0, U16(12) + U32(77)));
  // One frame a tick while waiting: give it a few, then the seed follows with sequence 1.
  for (int i = 0; i < 5; ++i) Pump();
  peer.Send(ControlFrame(1, U16(11) + U32(110) + U32(0)));
  ASSERT_TRUE(TickUntil([&] { return events.Has("connect 0"); }));
  KaMemPacket packet;
  FillPacket(packet, "first");
  ASSERT_TRUE(client->SendPacket(&packet));
  EXPECT_EQ(PeerReads(12), DataFrame(0, "first"));
}

TEST_F(NetClientTest, PingsAfterThirtySecondsAndClosesAfterThreeMinutesOfSilence) {
  Handshake(0);
  Advance(30000);
  Pump();
  Advance(1);
  Pump();
  EXPECT_EQ(PeerReads(13), ControlFrame(0, U16(12) + U32(g_netTestNow)));

  // A peer that never answers a ping keeps the session as long as something arrives.
  uint16_t sequence = 1;
  for (int i = 0; i < 3; ++i) {
    Advance(100000);
    peer.Send(DataFrame(sequence++, "alive"));
    ASSERT_TRUE(TickUntil([&] { return events.packets.size() == static_cast<size_t>(i + 1); }));
  }
  EXPECT_EQ(client->GetState(), kNetStateConnected);

  Advance(180000);
  Pump();
  EXPECT_EQ(client->GetState(), kNetStateConnected);
  Advance(1);
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(events.Has("close 3"));
}

TEST_F(NetClientTest, FramesThatBreakTheProtocolEndTheSession) {
  struct Case {
    const char* name;
    std::string bytes;
    int reason;
    const char* line;
  };
  const Case cases[] = {
      {"wrong sequence", DataFrame(2, "skip"), 6,
       "KaNet: seq error packet seq = 2, expect seq = 1, close session (127.0.0.1)\n"},
      {"negative sequence text", DataFrame(65535, "x"), 6,
       "KaNet: seq error packet seq = -1, expect seq = 1, close session (127.0.0.1)\n"},
      {"bad flags", std::string("\x20\x00\x00\x01\x00\x01\x00x", 8), 8,
       "KaNet: (RecvPacket) begin read failed (-1), ip 127.0.0.1\n"},
      {"bit count too large", Frame(0x40, 2041, 1, "x"), 8, "KaNet: net packet bit size error (2041)\n"},
      {"empty body", Frame(0x40, 0, 1, ""), 8, "KaNet: net packet size error (0)\n"},
      {"body shorter than its bits", Frame(0x40, 17, 1, "ab"), 7,
       "KaNet: datasize error total = 2, bit size = 3, close session (127.0.0.1)\n"},
      {"scrambled without a key", Scramble(DataFrame(1, "secret"), HandKey(5)), 8,
       "KaNet: scrambled packet without a key, close session (127.0.0.1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines().clear();
    Handshake(0);
    peer.Send(c.bytes + DataFrame(1, "never"));
    ASSERT_TRUE(TickUntil([&] { return events.Has("error"); }));
    // OnError in the tick that read the frame; OnClose in the next one.
    EXPECT_EQ(events.events, (std::vector<std::string>{"connect 0", "error"}));
    EXPECT_EQ(client->GetState(), kNetStateEnded);
    Pump();
    EXPECT_EQ(events.events.back(), "close " + std::to_string(c.reason));
    EXPECT_TRUE(events.packets.empty());
    EXPECT_TRUE(log.Has(c.line));
    EXPECT_TRUE(client->IsClosePending());
    events = ClientEvents();
  }
}

TEST_F(NetClientTest, AnotherProtocolVersionFailsTheConnect) {
  Connect();
  peer.Send(SeedFrame(0, 111));
  ASSERT_TRUE(TickUntil([&] { return events.Has("connect 2"); }));
  EXPECT_TRUE(client->IsClosePending());
  Advance(1);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 2"});
  EXPECT_EQ(device.GetClientCount(), 0u);
}

TEST_F(NetClientTest, ConnectAndSeedTimeLimits) {
  // The connect completed, but the first look comes after the limit: the limit wins.
  client = NewClient(&events);
  ASSERT_TRUE(client->Connect("127.0.0.1", listener.Port()));
  peer = listener.Accept(Pumper());
  Advance(30001);
  device.Tick(0);
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 3"});
  EXPECT_TRUE(log.Has("KaNet: connecting timeout\n"));

  events = ClientEvents();
  Connect();
  Advance(30000);
  Pump();
  EXPECT_TRUE(events.events.empty());
  Advance(1);
  Pump();
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 3"});
  EXPECT_TRUE(log.Has("KaNet: waiting seed timeout\n"));
}

TEST_F(NetClientTest, ARefusedConnectReportsFailure) {
  uint16_t closedPort = 0;
  {
    RawListener gone;
    closedPort = gone.Port();
  }
  client = NewClient(&events);
  if (!client->Connect("127.0.0.1", closedPort)) {
    // Refused at once: nothing started, nothing to report.
    EXPECT_EQ(client->GetState(), kNetStateIdle);
    return;
  }
  ASSERT_TRUE(TickUntil([&] { return !events.events.empty(); }));
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 1"});
  EXPECT_TRUE(client->IsClosePending());
}

TEST_F(NetClientTest, APeerThatVanishesMidFrame) {
  Handshake(0);
  const std::string frame = DataFrame(1, "twenty bytes of data");
  peer.Send(frame.substr(0, 10));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(events.packets.empty());
  peer.Close();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(events.events, (std::vector<std::string>{"connect 0", "close 4"}));
  EXPECT_TRUE(events.packets.empty());
}

TEST_F(NetClientTest, APeerThatSendsWithoutEndDoesNotHoldTheTick) {
  Handshake(0);
  std::atomic<bool> stop{false};
  RawConnection writer = std::move(peer);
  std::thread flood([&] {
    uint16_t sequence = 1;
    std::string batch;
    size_t at = 0;
    while (!stop) {
      if (at == batch.size()) {
        batch.clear();
        at = 0;
        for (int i = 0; i < 64; ++i) {
          batch += DataFrame(sequence, std::string(1000, 'f'));
          sequence = sequence >= 65000 ? 1 : static_cast<uint16_t>(sequence + 1);
        }
      }
      int32_t error = 0;
      const int32_t n = platform::SocketSend(writer.Handle(), batch.data() + at,
                                             static_cast<int32_t>(batch.size() - at), &error);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else {
        platform::SleepMs(0);
      }
    }
  });
  // Every tick returns although the peer never stops, and delivers at most what its bounded
  // reads hold; the frames keep arriving in order (a sequence gap would end the session).
  size_t mostInOneTick = 0;
  // Bounded by a generous real time, not by a count of ticks: on a loaded machine many ticks
  // find nothing new yet.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (events.packets.size() < 5000 && std::chrono::steady_clock::now() < giveUp) {
    const size_t before = events.packets.size();
    device.Tick(0);
    mostInOneTick = std::max(mostInOneTick, events.packets.size() - before);
  }
  stop = true;
  flood.join();
  EXPECT_GE(events.packets.size(), 5000u);
  EXPECT_LE(mostInOneTick, (KA_NetClientTcp::kReadsPerProcess + 1) * 65u);
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 0"});
  EXPECT_EQ(client->GetState(), kNetStateConnected);
}

TEST_F(NetClientTest, ADataPartLargerThanAPacketIsDroppedNotDelivered) {
  Handshake(0);
  peer.Send(DataFrame(1, "before") + DataFrame(2, std::string(64255, 'L')) + DataFrame(3, "after"));
  ASSERT_TRUE(TickUntil([&] { return events.packets.size() == 2; }));
  EXPECT_EQ(events.packets, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(events.events, std::vector<std::string>{"connect 0"});
}

TEST_F(NetClientTest, CloseInsideOnReceiveStillDeliversWhatWasBuffered) {
  Handshake(0);
  events.onReceive = [](KA_NetClient* c, KaMemPacket*) { c->Close(0); };
  peer.Send(DataFrame(1, "one") + DataFrame(2, "two") + DataFrame(3, "three"));
  ASSERT_TRUE(TickUntil([&] { return !events.packets.empty(); }));
  EXPECT_EQ(events.packets, (std::vector<std::string>{"one", "two", "three"}));
  peer.Send(DataFrame(4, "late"));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(events.packets.size(), 3u);
}

TEST_F(NetClientTest, ReconnectStartsAFreshSession) {
  const uint32_t seed = 0x80000001;
  Handshake(seed);
  KaMemPacket packet;
  FillPacket(packet, "old");
  ASSERT_TRUE(client->SendPacket(&packet));
  EXPECT_EQ(PeerReads(10), Scramble(DataFrame(0, "old"), HandKey(seed)));

  client->Reconnect(5000);
  EXPECT_EQ(client->GetState(), kNetStateReconnect);
  // The old connection is closed at once, not left open behind the new one.
  EXPECT_TRUE(peer.SeesClose(Pumper()));
  Advance(5000);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(client->GetState(), kNetStateReconnect);
  Advance(1);
  RawConnection second = listener.Accept(Pumper());
  ASSERT_TRUE(TickUntil([&] { return client->GetState() == kNetStateWaitSeed; }));
  second.Send(SeedFrame(0));
  ASSERT_TRUE(TickUntil([&] { return events.Has("connect 0") && client->GetState() == kNetStateConnected; }));
  // Counters start again at 0 and the old key is gone.
  FillPacket(packet, "new");
  ASSERT_TRUE(client->SendPacket(&packet));
  EXPECT_EQ(second.Receive(10, Pumper()), DataFrame(0, "new"));
  second.Send(DataFrame(1, "back"));
  ASSERT_TRUE(TickUntil([&] { return !events.packets.empty(); }));
  EXPECT_EQ(events.packets[0], "back");
}

TEST_F(NetClientTest, TheSendRingGrowsOnceThenRefuses) {
  Handshake(0);
  client->SetBufferSize(0, 1);
  // The peer reads nothing: the socket's buffers fill, then the ring.
  const std::string text(30000, 'r');
  KaMemPacket packet;
  int queued = 0;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    std::string body = text;
    body[0] = static_cast<char>('A' + i % 26);
    FillPacket(packet, body);
    if (!client->SendPacket(&packet)) break;
    expected += DataFrame(static_cast<uint16_t>(queued), body);
    ++queued;
  }
  ASSERT_LT(queued, 2000);
  EXPECT_EQ(client->GetRingCapacity(), KA_NetClientTcp::kDefaultMaxRing);
  EXPECT_TRUE(log.Has("KaNet: Resize socket buf to 96256\n"));
  ASSERT_FALSE(client->SendPacket(&packet));
  int failures = 0;
  for (const std::string& line : log.lines())
    failures += line.rfind("KaNet: Resize socket buf failed max[96256]", 0) == 0;
  EXPECT_EQ(failures, 1);

  // Everything queued arrives whole and in order once the peer reads, across the ring's wrap.
  EXPECT_EQ(PeerReads(expected.size()), expected);
  EXPECT_EQ(client->GetQueuedBytes(), 0);
}

TEST_F(NetClientTest, SendingOutsideTheConnectedStateFails) {
  client = NewClient(&events);
  KaMemPacket packet;
  FillPacket(packet, "x");
  EXPECT_FALSE(client->SendPacket(&packet));
  EXPECT_FALSE(client->SendPacket(nullptr));
  EXPECT_FALSE(client->SetOption("ssp", reinterpret_cast<uintptr_t>(&packet)));
  EXPECT_FALSE(client->SetOption("other", 0));
  EXPECT_EQ(client->GetOption("cmc"), 0u);
  client->SetBufferSize(0, 0);
  EXPECT_EQ(client->GetRingCapacity(), KA_NetClientTcp::kBufferSize);
}

// The custom control callback sees message 5615 (false closes), every connected tick, and the
// session's end when it left a context.
std::vector<int> g_callbackCodes;
bool CustomControl(int32_t code, KA_NetClient*, void** context, KaMemPacket* packet) {
  g_callbackCodes.push_back(code);
  if (code == 1) {
    *context = &g_callbackCodes;
    uint8_t answer = 0;
    return packet->ReadByte(answer) && answer == 1;
  }
  return true;
}

TEST_F(NetClientTest, CustomControlMessagesAndTheSendOption) {
  g_callbackCodes.clear();
  Handshake(0);
  ASSERT_TRUE(client->SetOption("cmc", reinterpret_cast<uintptr_t>(&CustomControl)));
  Pump();
  EXPECT_EQ(g_callbackCodes.at(0), 2);

  KaMemPacket message;
  message.BeginWrite();
  message.WriteBytes("\x42\x00", 2);
  ASSERT_TRUE(client->SetOption("ssp", reinterpret_cast<uintptr_t>(&message)));
  EXPECT_EQ(PeerReads(9), ControlFrame(0, std::string("\x42\x00", 2)));

  peer.Send(ControlFrame(1, U16(5615) + std::string("\x01", 1)));
  ASSERT_TRUE(TickUntil([&] { return std::count(g_callbackCodes.begin(), g_callbackCodes.end(), 1) == 1; }));
  EXPECT_FALSE(client->IsClosePending());
  peer.Send(ControlFrame(2, U16(5615) + std::string("\x00", 1)));
  ASSERT_TRUE(TickUntil([&] { return client->IsClosePending(); }));
  Advance(1);
  device.Tick(0);
  EXPECT_EQ(device.GetClientCount(), 0u);
  EXPECT_EQ(g_callbackCodes.back(), 3);
}

TEST_F(NetClientTest, NamesNestInLogLines) {
  client = NewClient(&events);
  client->SetName(3, "list");
  client->SetName(3, "server");
  EXPECT_STREQ(client->GetName(), "KaNet(list)(server)");
  client->SetName(3, std::string(300, 'n').c_str());
  EXPECT_EQ(std::string(client->GetName()).size(), 127u);
}

}  // namespace
}  // namespace ka_net
