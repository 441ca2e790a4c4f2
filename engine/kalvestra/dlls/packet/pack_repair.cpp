// The version-101 table repair: every entry in doubt is given up and its area freed.
#include "pack_repair.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();

uint64_t EndOf(const FileInfo& entry) { return uint64_t{entry.Offset} + entry.SizeInPack; }
uint64_t EndOf(const BlockInfo& block) { return uint64_t{block.Offset} + block.Size; }

// Appends [start, end) to the free list as it is; step 7 merges what overlaps.
void AppendFree(std::list<BlockInfo>& freeList, uint64_t start, uint64_t end) {
  if (end > start) {
    freeList.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
  }
}

// Drops the entry and frees its area.
void GiveUp(PackRepairTable& table, std::map<std::string, FileInfo>::iterator entry) {
  AppendFree(table.freeList, entry->second.Offset, EndOf(entry->second));
  table.entries.erase(entry);
}

// Gives up the entry of an interval.
void GiveUp(PackRepairTable& table, const PackInterval& interval) {
  auto entry = table.entries.find(*interval.name);
  if (entry != table.entries.end()) GiveUp(table, entry);
}

// Gives up every entry among the overlapping intervals; free blocks among them stay.
void GiveUpOverlappingEntries(PackRepairTable& table, std::vector<PackInterval>& intervals) {
  for (const PackInterval& interval : TakeOverlaps(intervals)) {
    if (interval.name != nullptr) GiveUp(table, interval);
  }
}

// Entries that reach outside [headerEnd, dataEnd) are given up, what of their area lies inside
// becoming free; the answer holds the intervals of the others that own bytes, in name order.
std::vector<PackInterval> IntervalsInside(PackRepairTable& table) {
  std::vector<PackInterval> intervals;
  intervals.reserve(table.entries.size());
  for (auto entry = table.entries.begin(); entry != table.entries.end();) {
    const FileInfo& info = entry->second;
    const uint64_t start = info.Offset;
    const uint64_t end = EndOf(info);
    if (info.SizeInPack == 0) {
      ++entry;
    } else if (start >= table.headerEnd && end <= table.dataEnd) {
      intervals.push_back({false, start, end, &entry->first});
      ++entry;
    } else {
      AppendFree(table.freeList, std::max(start, table.headerEnd), std::min(end, table.dataEnd));
      entry = table.entries.erase(entry);
    }
  }
  return intervals;
}

}  // namespace

// Cuts every free block to [from, to); blocks left empty go.
void ClipFreeList(std::list<BlockInfo>& freeList, uint64_t from, uint64_t to) {
  for (auto block = freeList.begin(); block != freeList.end();) {
    const uint64_t start = std::max<uint64_t>(block->Offset, from);
    const uint64_t end = std::min(EndOf(*block), to);
    if (end <= start) {
      block = freeList.erase(block);
      continue;
    }
    block->Offset = static_cast<uint32_t>(start);
    block->Size = static_cast<uint32_t>(end - start);
    ++block;
  }
}

namespace {

// Cuts [cutStart, cutEnd) out of every free block; a block around it becomes two.
void CutOutOfFreeList(std::list<BlockInfo>& freeList, uint64_t cutStart, uint64_t cutEnd) {
  if (cutEnd <= cutStart) return;
  std::list<BlockInfo> tails;
  for (auto block = freeList.begin(); block != freeList.end();) {
    const uint64_t start = block->Offset;
    const uint64_t end = EndOf(*block);
    if (end <= cutStart || start >= cutEnd) {
      ++block;
      continue;
    }
    if (end > cutEnd) AppendFree(tails, std::max(start, cutEnd), end);
    if (start < cutStart) {
      block->Size = static_cast<uint32_t>(cutStart - start);
      ++block;
    } else {
      block = freeList.erase(block);
    }
  }
  freeList.splice(freeList.end(), tails);
}

// Overlapping free blocks become their unions; the list is then sorted by size (stable).
void MergeFreeList(std::list<BlockInfo>& freeList) {
  std::vector<PackInterval> intervals;
  intervals.reserve(freeList.size());
  for (const BlockInfo& block : freeList) intervals.push_back({false, block.Offset, EndOf(block), nullptr});
  const std::vector<PackInterval> overlapping = TakeOverlaps(intervals);

  std::vector<BlockInfo> blocks;
  for (size_t i = 0; i < overlapping.size();) {
    uint64_t start = overlapping[i].start;
    uint64_t end = overlapping[i].end;
    for (++i; i < overlapping.size() && overlapping[i].start < end; ++i) {
      start = std::min(start, overlapping[i].start);
      end = std::max(end, overlapping[i].end);
    }
    blocks.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
  }
  for (const PackInterval& interval : intervals) {
    blocks.push_back({static_cast<uint32_t>(interval.start), static_cast<uint32_t>(interval.end - interval.start)});
  }
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const BlockInfo& a, const BlockInfo& b) { return a.Size < b.Size; });
  freeList.assign(blocks.begin(), blocks.end());
}

}  // namespace

std::vector<PackInterval> TakeOverlaps(std::vector<PackInterval>& intervals) {
  const auto byStart = [](const PackInterval& x, const PackInterval& y) { return x.start < y.start; };
  // A stable sort by start; intervals often come sorted already (what an earlier pass left).
  if (!std::is_sorted(intervals.begin(), intervals.end(), byStart)) {
    for (size_t i = 0; i < intervals.size(); ++i) intervals[i].order = i;
    std::sort(intervals.begin(), intervals.end(), [](const PackInterval& x, const PackInterval& y) {
      return x.start != y.start ? x.start < y.start : x.order < y.order;
    });
  }
  for (size_t i = 0; i < intervals.size(); ++i) {
    for (size_t j = i + 1; j < intervals.size() && intervals[j].start < intervals[i].end; ++j) {
      intervals[i].overlap = true;
      intervals[j].overlap = true;
    }
  }
  std::vector<PackInterval> overlapping;
  std::vector<PackInterval> rest;
  for (const PackInterval& interval : intervals) (interval.overlap ? overlapping : rest).push_back(interval);
  intervals.swap(rest);
  return overlapping;
}

bool RepairPackTable(PackRepairTable& table) {
  // 1. A table area reaching past a truncated file moves the data end out to it. Offsets are
  //    32-bit in the file, so nothing lies beyond 2^32 - 1.
  const uint64_t tableEnd = table.tableOffset + table.tableSize;
  if (tableEnd > table.dataEnd) table.dataEnd = std::min(tableEnd, kMaxOffset);
  // 2. Free space exists only inside the data area.
  ClipFreeList(table.freeList, table.headerEnd, table.dataEnd);
  std::vector<PackInterval> intervals = IntervalsInside(table);
  // 3. Entries that overlap each other; the others stay in intervals, sorted by start.
  GiveUpOverlappingEntries(table, intervals);
  // 4. Entries that overlap the table area.
  std::erase_if(intervals, [&](const PackInterval& interval) {
    if (interval.start >= tableEnd || table.tableOffset >= interval.end) return false;
    GiveUp(table, interval);
    return true;
  });
  // 5. Entries that overlap free space: the entries' intervals, then the free blocks', sorted by
  //    start as one stable sort of both would.
  std::vector<PackInterval> blocks;
  for (const BlockInfo& block : table.freeList) blocks.push_back({false, block.Offset, EndOf(block), nullptr});
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const PackInterval& x, const PackInterval& y) { return x.start < y.start; });
  std::vector<PackInterval> all(intervals.size() + blocks.size());
  std::merge(intervals.begin(), intervals.end(), blocks.begin(), blocks.end(), all.begin(),
             [](const PackInterval& x, const PackInterval& y) { return x.start < y.start; });
  GiveUpOverlappingEntries(table, all);
  // 6. The table area holds no free space.
  CutOutOfFreeList(table.freeList, table.tableOffset, tableEnd);
  // 7. Overlapping free blocks become one.
  MergeFreeList(table.freeList);
  return true;
}
