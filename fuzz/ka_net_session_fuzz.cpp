// Feeds arbitrary bytes to a session's receive path as a peer would send them: over a real
// loopback connection, into a session driven the way the network device drives a client (Process)
// or the way a server drives its sessions (Tick and RecvPacket). The first input byte picks the
// driver, the seed (scrambling on or off) and whether compressed frames are accepted. Whatever
// arrives, the session must neither crash nor read outside its buffers, every delivered packet
// must hold at most what a packet may, and a session that broke off must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ka_mem_packet.h"
#include "ka_net_client_tcp.h"
#include "ka_net_device_std.h"
#include "platform/socket.h"

namespace {

using ka_base::KaMemPacket;
using ka_net::KA_NetClient;
using ka_net::KA_NetClientTcp;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckPacket(const KaMemPacket& packet) {
  Check(packet.GetByteLength() >= 0 && packet.GetByteLength() <= KaMemPacket::kMaxBytes);
  Check(packet.GetBitLength() >= 0 && packet.GetBitLength() <= KaMemPacket::kMaxBits);
  // Touch every delivered byte, so a packet over freed or foreign memory shows.
  volatile uint8_t sum = 0;
  for (int32_t i = 0; i < packet.GetByteLength(); ++i) sum = static_cast<uint8_t>(sum + packet.GetBytes()[i]);
}

struct Notify : ka_net::KA_NetClientNotify {
  void OnConnect(KA_NetClient*, int32_t) override {}
  void OnReceive(KA_NetClient*, KaMemPacket* packet) override { CheckPacket(*packet); }
  void OnClose(KA_NetClient*, int32_t) override { closed = true; }
  void OnError(KA_NetClient*) override { errors++; }
  bool closed = false;
  int errors = 0;
};

// One device and one listening socket for the whole run.
struct Loopback {
  Loopback() {
    char error[128] = {};
    Check(device.Startup(nullptr, error, sizeof error));
    listener = platform::SocketOpen(platform::SocketKind::kStream, nullptr);
    Check(platform::SocketBind(listener, platform::kAddressLoopback, 0) == 0);
    Check(platform::SocketListen(listener, 8) == 0);
    Check(platform::SocketLocalAddress(listener, nullptr, &port));
  }
  ka_net::KA_NetDeviceStd device;
  platform::SocketHandle listener = platform::kNoSocket;
  uint16_t port = 0;
};

Loopback& Shared() {
  static Loopback* loopback = new Loopback();
  return *loopback;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Loopback& loop = Shared();
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (size > 300000) size = 300000;

  const platform::SocketHandle writer = platform::SocketOpen(platform::SocketKind::kStream, nullptr);
  Check(platform::SocketConnect(writer, platform::kAddressLoopback, loop.port) == 0);
  const platform::SocketHandle accepted = platform::SocketAccept(loop.listener, nullptr);
  Check(accepted != platform::kNoSocket);
  platform::SocketSetNonBlocking(writer);

  Notify notify;
  auto* session = new KA_NetClientTcp();
  session->SetDevice(&loop.device);
  session->SetCompress(true, (mode & 0x02) != 0);
  // A server's session has no notify object; a client's has one. Bind makes a socket that the
  // attach then replaces (and must close).
  const bool asServer = (mode & 0x04) != 0;
  session->Bind(nullptr, 0, asServer ? nullptr : &notify);
  session->AttachSocket(accepted);
  session->SendSeed((mode & 0x01) ? 0x80000000u | (mode * 0x01010101u) : 0);

  KaMemPacket received;
  size_t sent = 0;
  bool writerOpen = true;
  for (int round = 0; round < 4000; ++round) {
    if (writerOpen && sent < size) {
      int32_t error = 0;
      const int32_t n = platform::SocketSend(writer, data + sent, static_cast<int32_t>(size - sent), &error);
      if (n > 0) sent += static_cast<size_t>(n);
    } else if (writerOpen) {
      platform::SocketClose(writer);
      writerOpen = false;
    }
    if (asServer) {
      session->Tick();
      while (session->RecvPacket(received)) CheckPacket(received);
    } else {
      session->Process();
    }
    if (session->GetState() == ka_net::kNetStateEnded || session->IsClosePending()) break;
  }
  // Every end but a quiet one (the writer closed: reason 4) comes with the error flag.
  if (session->GetState() == ka_net::kNetStateEnded) {
    const int32_t reason = session->GetCloseReason();
    Check(reason == ka_net::kNetClosePeer || session->HasProtocolError());
  }
  if (writerOpen) platform::SocketClose(writer);
  session->FreeBuffers();
  delete session;
  return 0;
}
