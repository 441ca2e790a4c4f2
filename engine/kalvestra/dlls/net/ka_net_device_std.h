// KA_NetDeviceStd: the network device engine as the configuration names it. It drives its client
// sessions and servers on every tick, in the order they were made, and deletes them once their
// close time has passed.
//
// Contract (beyond KA_NetDevice's):
//  - Startup makes the shared frames and packets, probes a TCP socket for the buffer figures and
//    reads [net] log; its failure text ("Init socket error\n") goes into the caller's buffer.
//  - A session or server may make new ones from inside a notification: they join the lists and
//    are processed from the next tick (or later in the same tick, being appended).
//  - Shutdown deletes every session and server still listed without notifying anyone.
#pragma once
#include <vector>

#include "ka_net_device.h"

namespace ka_net {

class KA_NetClientStd;

class KA_NetDeviceStd : public KA_NetDevice {
  KA_OBJECT_DECLARE(KA_NetDeviceStd)

 public:
  KA_NetDeviceStd();
  ~KA_NetDeviceStd() override;

  const char* GetName() override;
  bool Startup(ka_base::KaIni* config, char* error, int32_t errorSize) override;
  void Shutdown() override;
  // Processes every session and server that is not closing and deletes those whose close is due.
  // The elapsed time is not used: sessions read the millisecond clock themselves.
  void Tick(uint32_t elapsed) override;
  bool WantsTick() override;

  KA_NetClient* CreateClient(int32_t type) override;
  KA_NetServer* CreateServer(int32_t type) override;
  KA_NetDeviceInfo* GetInfo(KA_NetDeviceInfo* info) override;
  const char* IpToString(uint32_t address) override;
  uint32_t StringToIp(const char* text) override;

  ka_base::KaMemPacket* GetControlPacket() override { return m_controlPacket; }
  ka_base::KaMemPacket* GetReceivedPacket() override { return m_receivedPacket; }
  KA_NetPacket* GetSendFrame() override { return m_sendFrame; }
  KA_NetPacket* GetReceiveFrame() override { return m_receiveFrame; }

  // Sessions and servers listed now (made and not yet deleted).
  size_t GetClientCount() const { return m_clients.size(); }
  size_t GetServerCount() const { return m_servers.size(); }

 private:
  // Deletes the shared objects and the sessions and servers still listed.
  void Release();

  std::vector<KA_NetClientStd*> m_clients;
  std::vector<KA_NetServer*> m_servers;
  ka_base::KaMemPacket* m_controlPacket = nullptr;
  ka_base::KaMemPacket* m_receivedPacket = nullptr;
  KA_NetPacket* m_sendFrame = nullptr;
  KA_NetPacket* m_receiveFrame = nullptr;
  KA_NetDeviceInfo m_info;
};

}  // namespace ka_net
