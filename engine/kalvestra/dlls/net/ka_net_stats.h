// KA_NetStats: what a session reports about its traffic (KA_NetClient::GetStats), for owners that
// show or log a connection's health.
//
// Contract:
//  - Frames and bytes count from the last reset of the session (a new connection); wire bytes are
//    what went to and came from the socket, so they include frame headers.
//  - Rates are bytes per second; the averages divide by the whole seconds since the connection
//    was made (at least 1), the current rates by the last window of about one second.
//  - The saving ratios compare what the frames held before compression with what travelled;
//    0 when nothing was counted. The receive ratio dips below 0 while part of a frame has arrived
//    and the frame is not yet accepted.
#pragma once
#include <cstdint>

namespace ka_net {

struct KA_NetStats {
  int32_t roundTripMs = 0;  // round trip of the last answered ping
  uint32_t framesSent = 0;
  uint32_t framesReceived = 0;
  uint32_t wireBytesSent = 0;
  uint32_t wireBytesReceived = 0;
  uint32_t averageSendRate = 0;
  uint32_t averageReceiveRate = 0;
  uint32_t sendRate = 0;
  uint32_t receiveRate = 0;
  float sendSaving = 0;     // (frame bytes queued - wire bytes sent) / frame bytes queued
  float receiveSaving = 0;  // (frame bytes accepted - wire bytes received) / frame bytes accepted
};

}  // namespace ka_net
