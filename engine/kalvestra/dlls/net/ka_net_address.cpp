/*
 * Fills a peer's address record, deriving the text and the number from the same host-order value.
 */
#include "ka_net_address.h"

#include <cstdio>

#include "platform/socket.h"

namespace ka_net {

void KA_NetAddress::Set(uint32_t hostAddress, uint16_t hostPort) {
  std::snprintf(ip, sizeof ip, "%s", platform::AddressToText(hostAddress).c_str());
  address = hostAddress;
  port = hostPort;
}

}  // namespace ka_net
