// KA_NetDevice: the network library's engine, "net". The base starts it by class name from
// [base.engine] ("local,KA_NetDeviceStd"), ticks it and shuts it down; owners find it among the
// base's engines by its name and make their client sessions and servers through it.
//
// Contract:
//  - The device owns every session and server it made and deletes each on the first tick after
//    its close time; owners ask for a close and never delete them.
//  - It holds the frames and packets all its sessions share (one send frame, one receive frame,
//    one control packet, one received packet). That, and everything else of the library, is
//    sound only because the whole library runs on the one thread that ticks the device.
//  - Configuration: [net] log (a boolean, default off) turns on the library's logging of expected
//    events (start-up figures, failed connects, socket exceptions without an error code).
#pragma once
#include <cstdint>

#include "ka_engine.h"
#include "ka_mem_packet.h"

namespace ka_net {

class KA_NetClient;
class KA_NetServer;
class KA_NetPacket;

// Session and server types of CreateClient and CreateServer; only TCP is offered.
inline constexpr int32_t kNetTypeUdp = 1;
inline constexpr int32_t kNetTypeTcp = 2;
// The protocol version the seed message carries.
inline constexpr int32_t kNetProtocolVersion = 110;

// What GetInfo answers.
struct KA_NetDeviceInfo {
  int32_t version = 0;         // the protocol version, 110
  int32_t fdSetSize = 0;       // sockets one readiness question could cover, 64
  int32_t sendBufferSize = 0;  // SO_SNDBUF of a fresh TCP socket
  int32_t recvBufferSize = 0;  // SO_RCVBUF of a fresh TCP socket
};

// The class type of KA_NetDeviceStd, the class the configuration names. The base makes the device
// from that name alone, so no code of a program refers to the class; the reference below, kept in
// every object file that includes this header, stops a static link from leaving the class's
// registration out of a program that uses the network library.
extern ka_base::KaClassType* const g_netDeviceStdClass;
[[gnu::used]] inline ka_base::KaClassType* const* const g_netDeviceStdAnchor = &g_netDeviceStdClass;

class KA_NetDevice : public ka_base::KaEngine {
  KA_CLASS_DECLARE(KA_NetDevice)

 public:
  // A new session of that type (kNetTypeTcp only; null for any other), owned by the device.
  virtual KA_NetClient* CreateClient(int32_t type) = 0;
  // A new server of that type (kNetTypeTcp only; null for any other), owned by the device.
  virtual KA_NetServer* CreateServer(int32_t type) = 0;
  // Copies the device's figures into info and answers it.
  virtual KA_NetDeviceInfo* GetInfo(KA_NetDeviceInfo* info) = 0;
  // The dotted text of a host-order address; the text lives in a buffer of the calling thread
  // until its next call.
  virtual const char* IpToString(uint32_t address) = 0;
  // The host-order address of dotted text (the first number in the top byte); 0xFFFFFFFF for
  // text that is no dotted address.
  virtual uint32_t StringToIp(const char* text) = 0;

  // The shared objects of the sessions; null before Startup and after Shutdown.
  virtual ka_base::KaMemPacket* GetControlPacket() = 0;
  virtual ka_base::KaMemPacket* GetReceivedPacket() = 0;
  virtual KA_NetPacket* GetSendFrame() = 0;
  virtual KA_NetPacket* GetReceiveFrame() = 0;
};

}  // namespace ka_net
