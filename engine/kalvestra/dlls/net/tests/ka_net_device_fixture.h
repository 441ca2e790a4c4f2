// Shared pieces of the session, server and device tests: a started network device under a
// millisecond clock the test moves by hand, recording notify objects, frames written out byte by
// byte as the wire format defines them, and a hand-driven peer on a plain loopback socket.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ka_mem_packet.h"
#include "ka_net_client.h"
#include "ka_net_client_tcp.h"
#include "ka_net_device_std.h"
#include "ka_net_log_capture.h"
#include "ka_net_server.h"
#include "ka_settings.h"
#include "platform/clock.h"
#include "platform/sleep.h"
#include "platform/socket.h"

namespace ka_net {

// --- Frames by hand ---------------------------------------------------------------------------

inline std::string U16(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// Flags: 0x40 plus 0x01 scrambled, 0x02 LZO body, 0x04 control. Header: flags, u16 bit count, u16
// body size, u16 sequence, all little-endian, then the body.
inline std::string Frame(uint8_t flags, uint16_t bits, uint16_t sequence, const std::string& body) {
  return std::string(1, static_cast<char>(flags)) + U16(bits) + U16(static_cast<uint32_t>(body.size())) +
         U16(sequence) + body;
}
inline std::string DataFrame(uint16_t sequence, const std::string& bytes) {
  return Frame(0x40, 0, sequence, bytes);
}
inline std::string ControlFrame(uint16_t sequence, const std::string& message) {
  return Frame(0x44, 0, sequence, message);
}
inline std::string SeedFrame(uint32_t seed, uint32_t version = 110) {
  return ControlFrame(0, U16(11) + U32(version) + U32(seed));
}

// The 32-byte key of a seed, worked out here from the rule alone: v is the seed as a signed
// 32-bit value, key[i] the low byte of v + 1 + v / d1, then v becomes v / d2 (both divisions
// signed, toward zero).
inline std::string HandKey(uint32_t seed) {
  int64_t v = static_cast<int32_t>(seed);
  std::string key;
  for (int i = 0; i < 32; ++i) {
    key += static_cast<char>((v + 1 + v / static_cast<int64_t>(ka_settings::kFrameKeyDivisor1)) & 0xFF);
    v /= static_cast<int64_t>(ka_settings::kFrameKeyDivisor2);
  }
  return key;
}

// XORs every byte from offset 5 with the key and sets the scrambled flag (or clears it: the same
// XOR undoes it).
inline std::string Scramble(std::string frame, const std::string& key) {
  for (size_t i = 5; i < frame.size(); ++i)
    frame[i] = static_cast<char>(frame[i] ^ key[(i - 5) % key.size()]);
  frame[0] = static_cast<char>(frame[0] ^ 0x01);
  return frame;
}

// A packet holding bytes (and bitCount bits from bits), as a received one would.
inline void FillPacket(ka_base::KaMemPacket& packet, const std::string& bytes, const std::string& bits = "",
                       int32_t bitCount = 0) {
  ASSERT_TRUE(packet.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bits.data(), bitCount));
}

inline std::string PacketBytes(const ka_base::KaMemPacket& packet) {
  return std::string(reinterpret_cast<const char*>(packet.GetBytes()),
                     static_cast<size_t>(packet.GetByteLength()));
}

// --- Notify objects that record ---------------------------------------------------------------

struct ClientEvents : KA_NetClientNotify {
  void OnConnect(KA_NetClient*, int32_t result) override {
    events.push_back("connect " + std::to_string(result));
  }
  void OnReceive(KA_NetClient* client, ka_base::KaMemPacket* packet) override {
    packets.push_back(PacketBytes(*packet));
    if (onReceive) onReceive(client, packet);
  }
  void OnClose(KA_NetClient*, int32_t reason) override {
    events.push_back("close " + std::to_string(reason));
  }
  void OnError(KA_NetClient*) override { events.push_back("error"); }
  bool Has(const std::string& event) const {
    for (const std::string& e : events) {
      if (e == event) return true;
    }
    return false;
  }

  std::vector<std::string> events;
  std::vector<std::string> packets;
  std::function<void(KA_NetClient*, ka_base::KaMemPacket*)> onReceive;
};

struct ServerEvents : KA_NetServerNotify {
  void OnAccept(KA_NetServer*, KA_NetClient* session) override {
    events.push_back("accept");
    sessions.push_back(session);
  }
  void OnClose(KA_NetServer*, KA_NetClient* session, int32_t reason) override {
    events.push_back("close " + std::to_string(reason));
    std::erase(sessions, session);
  }
  void OnReceive(KA_NetServer* server, KA_NetClient* session, ka_base::KaMemPacket* packet) override {
    packets.push_back(PacketBytes(*packet));
    if (onReceive) onReceive(server, session, packet);
  }
  void OnError(KA_NetServer*, KA_NetClient*) override { events.push_back("error"); }
  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event ? 1 : 0;
    return n;
  }

  std::vector<std::string> events;
  std::vector<std::string> packets;
  std::vector<KA_NetClient*> sessions;  // accepted and not yet closed
  std::function<void(KA_NetServer*, KA_NetClient*, ka_base::KaMemPacket*)> onReceive;
};

// --- The device under a test clock ------------------------------------------------------------

inline uint32_t g_netTestNow = 0;
inline uint32_t NetTestNow() { return g_netTestNow; }

class NetDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static const platform::TestClock clock = {&NetTestNow, nullptr};
    g_netTestNow = 1000000;
    platform::SetTestClock(&clock);
    char error[128] = {};
    ASSERT_TRUE(device.Startup(nullptr, error, sizeof error)) << error;
  }
  void TearDown() override {
    device.Shutdown();
    platform::SetTestClock(nullptr);
  }

  void Advance(uint32_t ms) { g_netTestNow += ms; }
  // One device tick, then a millisecond of real time for loopback to carry what was sent.
  void Pump() {
    device.Tick(0);
    platform::SleepMs(1);
  }
  // Ticks until done() holds. Loopback answers within milliseconds; the bound only keeps a
  // broken test from hanging. The test clock does not move.
  bool TickUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      Pump();
    }
    return done();
  }

  KA_NetClientTcp* NewClient(ClientEvents* events, bool sendCompressed = false) {
    auto* client = static_cast<KA_NetClientTcp*>(device.CreateClient(kNetTypeTcp));
    client->SetCompress(sendCompressed, true);
    EXPECT_TRUE(client->Bind(nullptr, 0, events));
    return client;
  }

  NetLogCapture log;
  KA_NetDeviceStd device;
};

// --- A peer driven by hand over a plain loopback socket ----------------------------------------

class RawConnection {
 public:
  RawConnection() = default;
  explicit RawConnection(platform::SocketHandle handle) : m_handle(handle) {
    platform::SocketSetNonBlocking(m_handle);
  }
  RawConnection(RawConnection&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = platform::kNoSocket;
  }
  RawConnection& operator=(RawConnection&& other) noexcept {
    std::swap(m_handle, other.m_handle);
    return *this;
  }
  ~RawConnection() { Close(); }

  // A connection to 127.0.0.1:port, established (or refused) when this returns.
  static RawConnection To(uint16_t port) {
    const platform::SocketHandle handle = platform::SocketOpen(platform::SocketKind::kStream, nullptr);
    EXPECT_EQ(platform::SocketConnect(handle, platform::kAddressLoopback, port), 0);
    return RawConnection(handle);
  }

  bool IsOpen() const { return m_handle != platform::kNoSocket; }
  platform::SocketHandle Handle() const { return m_handle; }
  void Close() {
    if (IsOpen()) platform::SocketClose(m_handle);
    m_handle = platform::kNoSocket;
  }
  // Sends all of bytes, calling pump while the socket has no room.
  void Send(
      const std::string& bytes, const std::function<void()>& pump = [] { platform::SleepMs(1); }) {
    size_t sent = 0;
    for (int tries = 0; sent < bytes.size() && tries < 20000; ++tries) {
      int32_t error = 0;
      const int32_t n = platform::SocketSend(m_handle, bytes.data() + sent,
                                             static_cast<int32_t>(bytes.size() - sent), &error);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else {
        ASSERT_EQ(error, platform::kSocketWouldBlock);
        pump();
      }
    }
    ASSERT_EQ(sent, bytes.size());
  }
  // Reads exactly n bytes, calling pump while none wait; fewer when the peer closes or the bound
  // runs out.
  std::string Receive(size_t n, const std::function<void()>& pump) {
    std::string bytes;
    char buffer[65536];
    for (int tries = 0; bytes.size() < n && tries < 3000; ++tries) {
      int32_t error = 0;
      const size_t want = std::min(n - bytes.size(), sizeof buffer);
      const int32_t got = platform::SocketRecv(m_handle, buffer, static_cast<int32_t>(want), &error);
      if (got > 0) {
        bytes.append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got == 0) break;
      pump();
    }
    return bytes;
  }
  // Whether the peer closed the connection (after pumping for it).
  bool SeesClose(const std::function<void()>& pump) {
    for (int tries = 0; tries < 3000; ++tries) {
      char byte;
      int32_t error = 0;
      const int32_t got = platform::SocketRecv(m_handle, &byte, 1, &error);
      if (got == 0 || (got < 0 && error != platform::kSocketWouldBlock)) return true;
      pump();
    }
    return false;
  }

 private:
  platform::SocketHandle m_handle = platform::kNoSocket;
};

// A listening plain socket on 127.0.0.1 with an ephemeral port, standing in for a server.
class RawListener {
 public:
  RawListener() {
    m_handle = platform::SocketOpen(platform::SocketKind::kStream, nullptr);
    platform::SocketSetReuseAddress(m_handle, true);
    EXPECT_EQ(platform::SocketBind(m_handle, platform::kAddressLoopback, 0), 0);
    EXPECT_EQ(platform::SocketListen(m_handle, 64), 0);
    platform::SocketLocalAddress(m_handle, nullptr, &m_port);
    platform::SocketSetNonBlocking(m_handle);
  }
  ~RawListener() { platform::SocketClose(m_handle); }
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  uint16_t Port() const { return m_port; }
  // The next connection, calling pump while none waits.
  RawConnection Accept(const std::function<void()>& pump) {
    for (int tries = 0; tries < 3000; ++tries) {
      const platform::SocketHandle handle = platform::SocketAccept(m_handle, nullptr);
      if (handle != platform::kNoSocket) return RawConnection(handle);
      pump();
    }
    ADD_FAILURE() << "no connection arrived";
    return RawConnection();
  }

 private:
  platform::SocketHandle m_handle = platform::kNoSocket;
  uint16_t m_port = 0;
};

}  // namespace ka_net
