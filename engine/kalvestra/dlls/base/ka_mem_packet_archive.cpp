/*
 * Maps the archive's Serialize onto a packet's raw transfers, with the packet's sticky error
 * deciding the result.
 */
#include "ka_mem_packet_archive.h"

namespace ka_base {

KaMemPacketArchive::KaMemPacketArchive(KaMemPacket& target, bool loading)
    : KaArchive(loading ? kLoading : kStoring, nullptr), packet(target) {}

int32_t KaMemPacketArchive::Serialize(void* buffer, int32_t length) {
  packet.SerializeRaw(buffer, length);
  return packet.HasError() ? -1 : length;
}

}  // namespace ka_base
