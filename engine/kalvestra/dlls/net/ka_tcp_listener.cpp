/*
 * Turns connections waiting on one listening socket into client sessions. Open has to succeed
 * first; each Accept then moves one raw handle from the socket into a new session and sends it a
 * seed built under the scramble flag that Open stored.
 */
#include "ka_tcp_listener.h"

#include <cstdlib>

#include "ka_net_client_clock.h"
#include "ka_net_client_tcp.h"

namespace ka_net {

KA_TCPListener::KA_TCPListener(KA_NetDevice* device) : m_device(device) {}

KA_TCPListener::~KA_TCPListener() = default;

bool KA_TCPListener::Open(const char* ip, int32_t port, bool scramble) {
  if (!m_socket.Create(KA_NetSocket::kTypeTcp)) return false;
  // Set before Bind, since address reuse has no effect on a bind already made.
  m_socket.SetReuseAddress(true);
  if (!m_socket.Bind(ip, port)) return false;
  std::srand(kaNetNow());
  m_scramble = scramble ? 1 : 0;
  return m_socket.Listen();
}

uint32_t KA_TCPListener::MakeSeed() const {
  if (!m_scramble) return 0;
  // Each value keeps 15 bits, as the protocol's seeds always had; the top bit keeps the seed off 0.
  const uint32_t high = static_cast<uint32_t>(std::rand()) & 0x7FFF;
  const uint32_t low = static_cast<uint32_t>(std::rand()) & 0x7FFF;
  // Bit 15 stays 0: high 0x1234 and low 0x0ABC give 0x92340ABC.
  return (high << 16) | low | 0x80000000u;
}

KA_NetClientTcp* KA_TCPListener::Accept() {
  if (!m_socket.IsReadable()) return nullptr;
  const platform::SocketHandle handle = m_socket.Accept();
  if (handle == platform::kNoSocket) return nullptr;
  KA_NetClientTcp* session = new KA_NetClientTcp();
  session->SetDevice(m_device);
  session->AttachSocket(handle);
  // Comes after AttachSocket because the seed travels over that socket.
  session->SendSeed(MakeSeed());
  return session;
}

bool KA_TCPListener::GetLocalAddress(uint32_t* address, uint16_t* port) const {
  return m_socket.HasHandle() && platform::SocketLocalAddress(m_socket.GetHandle(), address, port);
}

}  // namespace ka_net
