// The network library's sessions over loopback against a plain socket pair on the same machine,
// both driven from one thread: one-way throughput of 60,000-byte packets (the updater's download
// pieces) and round trips of a small packet. The session side pays for its frames, the copies
// into its send ring and receive buffer, the scrambling keyed by the server's seed and the
// device's polling; the ratios show what that costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "ka_mem_packet.h"
#include "ka_net_client_tcp.h"
#include "ka_net_device_std.h"
#include "ka_net_server_tcp.h"
#include "platform/socket.h"

namespace {

using ka_base::KaMemPacket;
using namespace ka_net;

constexpr int32_t kPieceSize = 60000;
constexpr int32_t kSmallSize = 16;

std::vector<uint8_t> Content(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::minstd_rand random(7);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// A server and a client session of one device, connected and seeded. The server's owner counts
// what arrives and, when asked, sends every packet back.
struct SessionPair : KA_NetClientNotify, KA_NetServerNotify {
  SessionPair() {
    char error[128] = {};
    device.Startup(nullptr, error, sizeof error);
    server = static_cast<KA_NetServerTcp*>(device.CreateServer(kNetTypeTcp));
    server->Listen("127.0.0.1", 0, this);
    uint16_t port = 0;
    server->GetLocalAddress(nullptr, &port);
    client = static_cast<KA_NetClientTcp*>(device.CreateClient(kNetTypeTcp));
    client->SetCompress(false, true);  // as the updater's owners do
    client->Bind(nullptr, 0, this);
    client->Connect("127.0.0.1", port);
    while (!connected) device.Tick(0);
  }
  ~SessionPair() override { device.Shutdown(); }

  void OnConnect(KA_NetClient*, int32_t result) override { connected = result == kNetConnectOk; }
  void OnReceive(KA_NetClient*, KaMemPacket*) override { ++clientReceived; }
  void OnClose(KA_NetClient*, int32_t) override {}
  void OnAccept(KA_NetServer*, KA_NetClient*) override {}
  void OnClose(KA_NetServer*, KA_NetClient*, int32_t) override {}
  void OnReceive(KA_NetServer*, KA_NetClient* session, KaMemPacket* packet) override {
    serverBytes += packet->GetByteLength();
    if (echo) session->SendPacket(packet);
  }
  void OnError(KA_NetServer*, KA_NetClient*) override {}

  KA_NetDeviceStd device;
  KA_NetServerTcp* server = nullptr;
  KA_NetClientTcp* client = nullptr;
  bool connected = false;
  bool echo = false;
  int64_t serverBytes = 0;
  int64_t clientReceived = 0;
};

// Two ends of a plain loopback connection, both non-blocking.
struct PlainPair {
  PlainPair() {
    const platform::SocketHandle listener = platform::SocketOpen(platform::SocketKind::kStream, nullptr);
    platform::SocketBind(listener, platform::kAddressLoopback, 0);
    platform::SocketListen(listener, 1);
    uint16_t port = 0;
    platform::SocketLocalAddress(listener, nullptr, &port);
    a = platform::SocketOpen(platform::SocketKind::kStream, nullptr);
    platform::SocketConnect(a, platform::kAddressLoopback, port);
    b = platform::SocketAccept(listener, nullptr);
    platform::SocketClose(listener);
    platform::SocketSetNonBlocking(a);
    platform::SocketSetNonBlocking(b);
  }
  ~PlainPair() {
    platform::SocketClose(a);
    platform::SocketClose(b);
  }
  // Moves what is waiting at from's end into buffer; the bytes read.
  static int64_t Drain(platform::SocketHandle from, std::vector<uint8_t>& buffer) {
    int64_t total = 0;
    int32_t error = 0;
    int32_t n;
    while ((n = platform::SocketRecv(from, buffer.data(), static_cast<int32_t>(buffer.size()), &error)) > 0)
      total += n;
    return total;
  }
  platform::SocketHandle a = platform::kNoSocket;
  platform::SocketHandle b = platform::kNoSocket;
};

void BM_Net_Throughput(benchmark::State& state) {
  SessionPair pair;
  const auto content = Content(kPieceSize);
  KaMemPacket packet(KaMemPacket::kMaxBytes, 0);
  packet.BeginWrite();
  packet.WriteBytes(content.data(), kPieceSize);
  int64_t sent = 0;
  for (auto _ : state) {
    while (!pair.client->SendPacket(&packet)) pair.device.Tick(0);
    sent += kPieceSize;
    pair.device.Tick(0);
  }
  while (pair.serverBytes < sent) pair.device.Tick(0);
  state.SetBytesProcessed(sent);
}

void BM_Plain_Throughput(benchmark::State& state) {
  PlainPair pair;
  const auto content = Content(kPieceSize);
  std::vector<uint8_t> buffer(65536);
  int64_t sent = 0;
  int64_t received = 0;
  for (auto _ : state) {
    int32_t at = 0;
    while (at < kPieceSize) {
      int32_t error = 0;
      const int32_t n = platform::SocketSend(pair.a, content.data() + at, kPieceSize - at, &error);
      if (n > 0) at += n;
      received += PlainPair::Drain(pair.b, buffer);
    }
    sent += kPieceSize;
  }
  while (received < sent) received += PlainPair::Drain(pair.b, buffer);
  state.SetBytesProcessed(sent);
}

void BM_Net_RoundTrip(benchmark::State& state) {
  SessionPair pair;
  pair.echo = true;
  KaMemPacket packet;
  packet.BeginWrite();
  packet.WriteBytes(Content(kSmallSize).data(), kSmallSize);
  for (auto _ : state) {
    const int64_t before = pair.clientReceived;
    pair.client->SendPacket(&packet);
    while (pair.clientReceived == before) pair.device.Tick(0);
  }
}

void BM_Plain_RoundTrip(benchmark::State& state) {
  PlainPair pair;
  const auto content = Content(kSmallSize);
  std::vector<uint8_t> buffer(kSmallSize);
  for (auto _ : state) {
    int32_t error = 0;
    platform::SocketSend(pair.a, content.data(), kSmallSize, &error);
    int64_t got = 0;
    while (got < kSmallSize) got += PlainPair::Drain(pair.b, buffer);
    platform::SocketSend(pair.b, buffer.data(), kSmallSize, &error);
    got = 0;
    while (got < kSmallSize) got += PlainPair::Drain(pair.a, buffer);
  }
}

BENCHMARK(BM_Net_Throughput)->Name("BM_Net/Throughput60000");
BENCHMARK(BM_Plain_Throughput)->Name("BM_Plain/Throughput60000");
BENCHMARK(BM_Net_RoundTrip)->Name("BM_Net/RoundTrip");
BENCHMARK(BM_Plain_RoundTrip)->Name("BM_Plain/RoundTrip");

}  // namespace

int main(int argc, char** argv) {
  // Times per piece and per round trip: the ratio is how much longer a session takes (above 1
  // means slower; its inverse is the share of the plain pair's throughput or rate).
  return bench::RunAndCompare(argc, argv, {{"BM_Net/", "BM_Plain/", "session / plain socket pair, time"}});
}
