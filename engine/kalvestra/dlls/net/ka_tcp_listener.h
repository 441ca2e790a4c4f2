// KA_TCPListener: the listening socket of a TCP server. It accepts one waiting connection at a
// time into a new session, hands the session its socket and starts the handshake by sending the
// seed from which both ends derive the session's scrambling key.
//
// Contract:
//  - The listener owns its socket (closed by the destructor); an accepted session belongs to the
//    caller.
//  - Accept never waits: with no connection waiting it answers null at once.
//  - Seeds are never 0 while the scramble flag is set (their top bit is set), so every accepted
//    session scrambles its data frames.
#pragma once
#include <cstdint>

#include "ka_net_socket.h"

namespace ka_net {

class KA_NetClientTcp;
class KA_NetDevice;

class KA_TCPListener {
 public:
  // A listener for the sessions of device, not yet open.
  explicit KA_TCPListener(KA_NetDevice* device);
  virtual ~KA_TCPListener();
  KA_TCPListener(const KA_TCPListener&) = delete;
  KA_TCPListener& operator=(const KA_TCPListener&) = delete;

  // Makes the socket (address reuse on), binds it to ip:port (null: every interface; "localhost":
  // 127.0.0.1), seeds the random seeds from the clock and starts listening. False at the first
  // step that fails (the socket logs why).
  bool Open(const char* ip, int32_t port, bool scramble);
  // A new session for one waiting connection, already seeded and in the connected state; null
  // when none waits or the accept failed.
  KA_NetClientTcp* Accept();
  // The address and port the socket is bound to (host order); false when it is not open.
  bool GetLocalAddress(uint32_t* address, uint16_t* port) const;

 private:
  // The seed of a new session: two 15-bit random values and the top bit, or 0 without scrambling.
  uint32_t MakeSeed() const;

  KA_NetDevice* m_device;
  uint8_t m_scramble = 0;
  KA_NetSocket m_socket;
};

}  // namespace ka_net
