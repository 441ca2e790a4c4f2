// KA_NetAddress: the address of a connected peer as the network library reports it (a session's
// GetPeerAddress, the texts of its log lines).
//
// Contract:
//  - ip is the dotted text of the address ("192.168.0.7"), NUL-terminated; an address that was
//    never filled reads as "0.0.0.0" with address and port 0.
//  - address and port are in host order: 127.0.0.1 is 0x7F000001.
#pragma once
#include <cstdint>

namespace ka_net {

struct KA_NetAddress {
  // Room for the longest dotted text, "255.255.255.255", and its NUL.
  static constexpr int kIpSize = 16;

  char ip[kIpSize] = "0.0.0.0";
  uint32_t address = 0;
  uint16_t port = 0;

  // Fills the record from a host-order address and port.
  void Set(uint32_t hostAddress, uint16_t hostPort);
};

}  // namespace ka_net
