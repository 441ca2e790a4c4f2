// A network client for tests of the update code: it records every packet sent through it, as the
// bytes of its byte area, and does nothing else.
#pragma once
#include <string>
#include <vector>

#include "ka_mem_packet.h"
#include "ka_net_client.h"

class RecordingNetClient : public ka_net::KA_NetClient {
 public:
  std::vector<std::string> sent;

  bool SendPacket(ka_base::KaMemPacket* packet) override {
    int32_t size = packet->GetPackedSize();
    std::string packed(static_cast<size_t>(size), '\0');
    packet->Pack(packed.data(), size);
    // The packed form starts with the byte count (u16) and the bytes.
    const size_t bytes = static_cast<uint8_t>(packed[0]) | (static_cast<uint8_t>(packed[1]) << 8);
    sent.push_back(packed.substr(2, bytes));
    return true;
  }

  void SetUserData(uint32_t, uint32_t) override {}
  void GetUserData(uint32_t*, uint32_t*) override {}
  bool SetOption(const char*, uintptr_t) override { return false; }
  uintptr_t GetOption(const char*) override { return 0; }
  bool Bind(const char*, int32_t, ka_net::KA_NetClientNotify*) override { return true; }
  bool Connect(const char*, int32_t) override { return true; }
  void Reconnect(uint32_t) override {}
  void Close(uint32_t) override {}
  void SetName(uint8_t, const char*) override {}
  void SetCompress(bool, bool) override {}
  void GetStats(ka_net::KA_NetStats*) override {}
  void SetBufferSize(int32_t, int32_t) override {}
  bool GetPeerAddress(ka_net::KA_NetAddress&) override { return false; }
  void Process() override {}
  int32_t GetState() override { return 0; }
  bool IsClosePending() override { return false; }
  bool IsCloseDue() override { return false; }
};
