// KA_NetServerTcp: the TCP server, the only implementation of KA_NetServer. Its listener accepts
// up to 20 connections a tick into seeded sessions; the server runs each session's periodic work
// itself and reports accepted sessions, received packets, protocol errors and ended sessions.
//
// Contract (beyond KA_NetServer's):
//  - Sessions are driven in the order they were accepted. A session that ended (state 4) is
//    reported with OnClose(…, 0) and deleted on the next tick; one whose own close time passed is
//    deleted without a report.
//  - Destroying the server also closes the listener and deletes the sessions.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ka_mem_packet.h"
#include "ka_net_client_clock.h"
#include "ka_net_server.h"

namespace ka_net {

class KA_NetClientTcp;
class KA_TCPListener;

class KA_NetServerTcp : public KA_NetServerStd {
 public:
  // Connections accepted in one Process at most.
  static constexpr int kAcceptsPerProcess = 20;

  KA_NetServerTcp();
  ~KA_NetServerTcp() override;
  KA_NetServerTcp(const KA_NetServerTcp&) = delete;
  KA_NetServerTcp& operator=(const KA_NetServerTcp&) = delete;

  bool SetOption(const char* name, uintptr_t value) override;
  uintptr_t GetOption(const char* name) override;
  bool Listen(const char* ip, int32_t port, KA_NetServerNotify* notify) override;
  void Close(uint32_t delayMs) override;
  void Process() override;
  void CloseAll() override;
  bool IsCloseDue() override { return m_close.IsDue(); }
  bool IsClosePending() override { return m_close.IsPending(); }
  KA_NetDevice* GetDevice() override { return m_device; }
  void SetDevice(KA_NetDevice* device) override { m_device = device; }

  // The address and port the listener is bound to (host order); false before Listen succeeded.
  bool GetLocalAddress(uint32_t* address, uint16_t* port) const;
  // Sessions alive now.
  size_t GetSessionCount() const { return m_sessions.size(); }

 private:
  // Deletes the session at index (its buffers first) and removes it from the list.
  void DeleteSession(size_t index);
  // The share of Process of the session at index; false when the session was deleted.
  bool DriveSession(size_t index);

  KA_NetDevice* m_device = nullptr;
  KA_NetCloseTime m_close;
  KA_NetServerNotify* m_notify = nullptr;
  std::unique_ptr<KA_TCPListener> m_listener;
  std::vector<KA_NetClientTcp*> m_sessions;
  ka_base::KaMemPacket m_received;
  std::string m_listenIp;
  int32_t m_listenPort = 0;
};

}  // namespace ka_net
