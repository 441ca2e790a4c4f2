// The version-101 table repair: every entry in doubt is given up and its area freed.
#include "pack_repair.h"

#include <algorithm>
#include <limits>
#include <utility>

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

// Gives an entry up: its area becomes free, and its record goes when the repair ends.
void GiveUp(PackRepairTable& table, FileInfo* entry, std::vector<FileInfo*>& dropped) {
  AppendFree(table.freeList, entry->Offset, EndOf(*entry));
  dropped.push_back(entry);
}

// Gives up every entry among the overlapping intervals; free blocks among them stay.
void GiveUpOverlappingEntries(PackRepairTable& table, std::vector<PackInterval>& intervals,
                              std::vector<FileInfo*>& dropped) {
  for (const PackInterval& interval : TakeOverlaps(intervals)) {
    if (interval.entry != nullptr) GiveUp(table, interval.entry, dropped);
  }
}

// Entries that reach outside [headerEnd, dataEnd) are given up, what of their area lies inside
// becoming free; the answer holds the intervals of the others that own bytes, in name order.
std::vector<PackInterval> IntervalsInside(PackRepairTable& table, std::vector<FileInfo*>& dropped) {
  std::vector<PackInterval> intervals;
  intervals.reserve(table.entries.size());
  for (FileInfo* entry : table.entries) {
    const uint64_t start = entry->Offset;
    const uint64_t end = EndOf(*entry);
    if (entry->SizeInPack == 0) continue;
    if (start >= table.headerEnd && end <= table.dataEnd) {
      intervals.push_back({false, start, end, entry});
    } else {
      AppendFree(table.freeList, std::max(start, table.headerEnd), std::min(end, table.dataEnd));
      dropped.push_back(entry);
    }
  }
  return intervals;
}

// Sorts keys ascending. Large tables (a pack may list a hundred thousand entries) take two
// counting passes over the 16-bit halves of the upper word; the keys come in ascending order of
// their lower word, which the stable passes keep among equal upper words.
void SortKeys(std::vector<uint64_t>& keys) {
  if (keys.size() < 4096) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::vector<uint64_t> scratch(keys.size());
  std::vector<uint32_t> counts(1 << 16);
  for (int shift : {32, 48}) {
    std::fill(counts.begin(), counts.end(), 0);
    for (uint64_t key : keys) ++counts[(key >> shift) & 0xFFFF];
    uint32_t sum = 0;
    for (uint32_t& count : counts) sum += std::exchange(count, sum);
    for (uint64_t key : keys) scratch[counts[(key >> shift) & 0xFFFF]++] = key;
    keys.swap(scratch);
  }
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
    // Starts are 32-bit offsets: each key is the start and the interval's place, so that sorting
    // plain integers gives the stable order.
    std::vector<uint64_t> keys(intervals.size());
    for (size_t i = 0; i < intervals.size(); ++i) keys[i] = intervals[i].start << 32 | i;
    SortKeys(keys);
    std::vector<PackInterval> sorted(intervals.size());
    for (size_t i = 0; i < keys.size(); ++i) sorted[i] = intervals[keys[i] & 0xFFFFFFFFu];
    intervals.swap(sorted);
  }
  for (size_t i = 0; i < intervals.size(); ++i) {
    for (size_t j = i + 1; j < intervals.size() && intervals[j].start < intervals[i].end; ++j) {
      intervals[i].overlap = true;
      intervals[j].overlap = true;
    }
  }
  std::vector<PackInterval> overlapping;
  for (const PackInterval& interval : intervals) {
    if (interval.overlap) overlapping.push_back(interval);
  }
  if (!overlapping.empty()) std::erase_if(intervals, [](const PackInterval& interval) { return interval.overlap; });
  return overlapping;
}

bool RepairPackTable(PackRepairTable& table) {
  // 1. A table area reaching past a truncated file moves the data end out to it. Offsets are
  //    32-bit in the file, so nothing lies beyond 2^32 - 1.
  const uint64_t tableEnd = table.tableOffset + table.tableSize;
  if (tableEnd > table.dataEnd) table.dataEnd = std::min(tableEnd, kMaxOffset);
  // 2. Free space exists only inside the data area.
  ClipFreeList(table.freeList, table.headerEnd, table.dataEnd);
  std::vector<FileInfo*> dropped;
  std::vector<PackInterval> intervals = IntervalsInside(table, dropped);
  // 3. Entries that overlap each other; the others stay in intervals, sorted by start.
  GiveUpOverlappingEntries(table, intervals, dropped);
  // 4. Entries that overlap the table area.
  std::erase_if(intervals, [&](const PackInterval& interval) {
    if (interval.start >= tableEnd || table.tableOffset >= interval.end) return false;
    GiveUp(table, interval.entry, dropped);
    return true;
  });
  // 5. Entries that overlap free space: the entries' intervals, then the free blocks', sorted by
  //    start as one stable sort of both would.
  std::vector<PackInterval> blocks;
  for (const BlockInfo& block : table.freeList) blocks.push_back({false, block.Offset, EndOf(block), nullptr});
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const PackInterval& x, const PackInterval& y) { return x.start < y.start; });
  if (!blocks.empty()) {
    std::vector<PackInterval> all(intervals.size() + blocks.size());
    std::merge(intervals.begin(), intervals.end(), blocks.begin(), blocks.end(), all.begin(),
               [](const PackInterval& x, const PackInterval& y) { return x.start < y.start; });
    GiveUpOverlappingEntries(table, all, dropped);
  }
  if (!dropped.empty()) {
    std::sort(dropped.begin(), dropped.end());
    table.entries.EraseIf([&](FileInfo& entry) { return std::binary_search(dropped.begin(), dropped.end(), &entry); });
  }
  // 6. The table area holds no free space.
  CutOutOfFreeList(table.freeList, table.tableOffset, tableEnd);
  // 7. Overlapping free blocks become one.
  MergeFreeList(table.freeList);
  return true;
}
