// The repair pass run on every version-101 file table right after it was read. A program that died
// while writing a pack, or a table written over, can leave entries whose areas overlap each other,
// the table area or free space, and free blocks past the data end or over the table. The repair
// gives up every entry that is in doubt: its record is dropped and its area becomes free space,
// so what is left is consistent and every entry still listed has its own bytes.
//
// Contract:
//  - Works on the table in memory only; it writes nothing and reports nothing. A consistent table
//    keeps all its entries and free blocks (free blocks of equal size may change order).
//  - Entries of size 0 take part in no overlap and are always kept: they own no bytes.
//  - Entries and free blocks outside the data area [headerEnd, dataEnd) are given up; the part
//    of an entry's area inside the data area becomes free, a free block is cut to it.
//  - All arithmetic is 64-bit: no offset plus size wraps.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "normal_pack_entries.h"
#include "pack_format.h"

// The table as the repair sees it.
struct PackRepairTable {
  CPackEntries& entries;
  std::list<BlockInfo>& freeList;
  uint64_t& dataEnd;     // first byte after the used area; may grow to the table area's end
  uint64_t headerEnd;    // first byte of the data area
  uint64_t tableOffset;  // the table area [tableOffset, tableOffset + tableSize)
  uint64_t tableSize;
};

// One area taken part in the overlap search: an entry's (entry set) or a free block's. Starts
// are 32-bit offsets; ends may pass 2^32.
struct PackInterval {
  bool overlap = false;
  uint64_t start = 0;
  uint64_t end = 0;
  FileInfo* entry = nullptr;
};

// Sorts intervals by start (stable), marks every pair where a later start lies below an earlier
// end, and moves the marked ones, in start order, into the answer; the others stay in intervals.
// Intervals that only touch do not overlap.
std::vector<PackInterval> TakeOverlaps(std::vector<PackInterval>& intervals);

// Cuts every free block to [from, to); blocks left empty go.
void ClipFreeList(std::list<BlockInfo>& freeList, uint64_t from, uint64_t to);

// Makes the table consistent, in this order: data end out to the table area's end; free blocks
// cut to the data area; entries outside the data area, entries that overlap each other, the
// table area or free space given up (their areas freed); the table area cut out of every free
// block; overlapping free blocks merged and the free list sorted by size. Answers true.
bool RepairPackTable(PackRepairTable& table);
