/*
 * Accepts connections and drives the sessions made from them, all on the caller's thread. Process
 * first moves waiting connections from the listener to the end of the session list, then gives
 * each session its turn: tick, report an end, or drain its packets to the notify object. Without a
 * listener Process does nothing, so sessions move only after a successful Listen.
 */
#include "ka_net_server_tcp.h"

#include "ka_net_client_tcp.h"
#include "ka_tcp_listener.h"

namespace ka_net {

KA_NetServerTcp::KA_NetServerTcp() = default;

// The device deletes a closed server after CloseAll; a server deleted without it (the device's
// shutdown) must not leave its sessions and sockets behind.
KA_NetServerTcp::~KA_NetServerTcp() { CloseAll(); }

bool KA_NetServerTcp::SetOption(const char*, uintptr_t) { return false; }

uintptr_t KA_NetServerTcp::GetOption(const char*) { return 0; }

bool KA_NetServerTcp::Listen(const char* ip, int32_t port, KA_NetServerNotify* notify) {
  m_listenIp = ip ? ip : "";
  m_listenPort = port;
  m_notify = notify;
  // The listener is given the device pointer as it stands now, so SetDevice has to come before
  // Listen.
  m_listener = std::make_unique<KA_TCPListener>(m_device);
  if (m_listener->Open(ip, port, true)) return true;
  m_listener.reset();
  return false;
}

void KA_NetServerTcp::Close(uint32_t delayMs) { m_close.Set(delayMs); }

bool KA_NetServerTcp::GetLocalAddress(uint32_t* address, uint16_t* port) const {
  return m_listener && m_listener->GetLocalAddress(address, port);
}

void KA_NetServerTcp::Process() {
  if (!m_listener) return;
  for (int accepted = 0; accepted < kAcceptsPerProcess; ++accepted) {
    KA_NetClientTcp* session = m_listener->Accept();
    if (!session) break;
    session->SetCompress(m_sendCompressed, m_acceptCompressed);
    m_sessions.push_back(session);
    if (m_notify) m_notify->OnAccept(this, session);
  }
  // The index advances only past a session that stayed. With A, B, C and B deleted at i = 1, C
  // slides into slot 1 and is driven next.
  for (size_t i = 0; i < m_sessions.size();) {
    if (DriveSession(i)) ++i;
  }
}

bool KA_NetServerTcp::DriveSession(size_t index) {
  KA_NetClientTcp* session = m_sessions[index];
  if (session->IsCloseDue()) {
    DeleteSession(index);
    return false;
  }
  session->Tick();
  // A session waiting for its own close time is still ticked, but its packets, errors and end are
  // no longer reported.
  if (session->IsClosePending()) return true;
  if (session->GetState() == kNetStateEnded) {
    if (m_notify) m_notify->OnClose(this, session, 0);
    DeleteSession(index);
    return false;
  }
  while (session->RecvPacket(m_received)) {
    if (m_notify) m_notify->OnReceive(this, session, &m_received);
  }
  if (session->HasProtocolError() && m_notify) m_notify->OnError(this, session);
  return true;
}

void KA_NetServerTcp::DeleteSession(size_t index) {
  KA_NetClientTcp* session = m_sessions[index];
  m_sessions.erase(m_sessions.begin() + static_cast<ptrdiff_t>(index));
  session->FreeBuffers();
  delete session;
}

void KA_NetServerTcp::CloseAll() {
  m_listener.reset();
  for (KA_NetClientTcp* session : m_sessions) {
    session->FreeBuffers();
    delete session;
  }
  m_sessions.clear();
}

}  // namespace ka_net
