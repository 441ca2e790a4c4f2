// KaMemPacketArchive: a memory packet seen as an archive, so that serialisable objects can write
// themselves into packets and read themselves back.
//
// Contract:
//  - Built on the stack around a packet that stays with its owner; the archive never frees it.
//    The writer calls BeginWrite on the packet first, the reader BeginRead.
//  - Serialize moves raw bytes through the packet and answers -1 as soon as the packet's error
//    flag is set, even for a transfer that itself fitted: a packet that failed once is not to be
//    trusted further.
//  - The archive has no position (Tell answers -1, so IsEof is false) and its length is the
//    packet's packed size. Its own error flag is separate from the packet's.
#pragma once

#include "ka_archive.h"
#include "ka_mem_packet.h"

namespace ka_base {

class KaMemPacketArchive : public KaArchive {
 public:
  // loading selects the direction; the text encoding is the resource default.
  KaMemPacketArchive(KaMemPacket& packet, bool loading);

  int32_t Serialize(void* buffer, int32_t length) override;
  int32_t Tell() const override { return -1; }
  int32_t GetLength() const override { return packet.GetPackedSize(); }

 private:
  KaMemPacket& packet;
};

}  // namespace ka_base
