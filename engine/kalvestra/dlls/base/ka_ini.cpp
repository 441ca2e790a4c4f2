/*
 * Keeps an INI document as a list of section records over two parallel arrays of keys and values.
 * Every load ends in LoadFromBuffer, which clears the document and runs a KaIniParser over the
 * text; the parser writes back through AddSection and the setters, and the typed setters all go
 * through SetValue. Reads find a section's record first and then look only at the stretch of the
 * arrays that it covers. That works as long as each insertion keeps the records' start and count
 * in step with the arrays, which AddSection and SetValue do between them.
 */
#include "ka_ini.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ka_archive.h"
#include "ka_assert.h"
#include "ka_encoding_mgr.h"
#include "ka_file.h"
#include "ka_ini_parser.h"
#include "ka_str.h"
#include "kac_list.h"

namespace ka_base {

namespace {

// The arrays grow by this many entries at a time.
constexpr int kGrowStep = 16;

// Covers the items start to start + count - 1. start equals the sum of the counts of all earlier
// sections: with counts 2, 3 and 1 the starts are 0, 2 and 5.
struct KaIniSection {
  KaStr name;
  int32_t start = 0;  // the index of the section's first item among all items
  int32_t count = 0;
};

// Inserts a copy of item at index (0..Num()), moving the later entries up.
template <class T>
void InsertAt(KaList<T>& list, int index, const T& item) {
  if (list.ArrayNum == list.ArrayMax) list.Resize(list.ArrayMax + kGrowStep);
  // Adding at the end only makes room; the loop then shifts from the back so that nothing is
  // overwritten before it is copied. Inserting x at 1 into a, b, c gives a, b, c, x, then a, b, b,
  // c, then a, x, b, c. item must not refer into the list itself, as the shift would change it.
  list.Add(item);
  for (int i = list.ArrayNum - 1; i > index; --i) list[i] = list[i - 1];
  list[index] = item;
}

// A text starting with "0x": its hex digits up to the first other character.
bool ReadHexPrefix(const char* text, int32_t& out) {
  // An empty text fails on the first test, so the second byte is read only when there is one. "0x"
  // without digits passes and gives 0.
  if (text[0] != '0' || text[1] != 'x') return false;
  uint32_t value = 0;
  for (const char* p = text + 2;; ++p) {
    const char c = *p;
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    // Digits beyond eight push the oldest out at the top: "0x123456789" gives 0x23456789.
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

struct KaIni::Content {
  KaStr name;
  KaList<KaIniSection> sections;
  // One entry per item, in section order; the items of a section are contiguous.
  KaList<KaStr> keys;
  KaList<KaStr> values;
  int32_t changes = 0;
  KaStr error;
  // Off in the documents that references load, so that a reference is followed one level only.
  bool resolveReferences = true;
};

KaIni::KaIni() : pPtr(new Content) {}

KaIni::~KaIni() { delete pPtr; }

// The first name given stays, so callers name the document before passing on to the next loader: a
// file's name is set before LoadFromStream and LoadFromBuffer offer theirs.
void KaIni::SetName(const char* name) {
  if (pPtr->name.IsEmpty()) pPtr->name = name;
}

bool KaIni::LoadFromFile(const char* fileName, KaEncoding* defaultEncoding, int32_t /*reserved*/) {
  if (fileName == nullptr) return false;
  KaFile* fileSystem = kaGetBaseFileSystem();
  if (fileSystem == nullptr) return false;
  KaArchive* archive = fileSystem->OpenText(fileName, 0, defaultEncoding);
  if (archive == nullptr) return false;
  SetName(fileName);
  const bool loaded = LoadFromStream(archive);
  fileSystem->ReleaseArchive(archive);
  return loaded;
}

bool KaIni::LoadFromStream(KaArchive* archive) {
  if (archive == nullptr) return false;
  SetName("stream");
  KaStr text;
  archive->ReadAllText(text);
  // The parser reads straight from this buffer, so text has to live until the load returns.
  return LoadFromBuffer(text.c_str());
}

bool KaIni::LoadFromString(const KaStr& text) {
  SetName("string");
  return LoadFromBuffer(text.c_str());
}

bool KaIni::LoadFromBuffer(const char* buffer) {
  // clang-format off
  KA_ASSERT(buffer!=NULL);
  // clang-format on
  SetName("buffer");
  // Must come before parsing: the parser reports a key that the document already holds as a
  // duplicate, so items left from an earlier load would make the new one fail.
  Clear();
  // Parsing counts as changes too: a text with one named section and two keys in it leaves the
  // change counter at 3.
  KaIniParser parser(kaGetDefaultEncoding(), *this, buffer);
  if (parser.Parse()) return true;
  pPtr->error = parser.GetErrorText();
  return false;
}

void KaIni::Clear() {
  pPtr->sections.Empty();
  pPtr->keys.Empty();
  pPtr->values.Empty();
  pPtr->changes = 0;
  pPtr->error = "";
}

const char* KaIni::GetErrorText() const { return pPtr->error.c_str(); }

const char* KaIni::GetName() const { return pPtr->name.c_str(); }

int32_t KaIni::GetChangeCount() const { return pPtr->changes; }

int32_t KaIni::GetSectionCount() const { return pPtr->sections.Num(); }

const char* KaIni::GetSectionName(int32_t section) const {
  if (section < 0 || section >= pPtr->sections.Num()) return nullptr;
  return pPtr->sections[section].name.c_str();
}

int32_t KaIni::FindSection(const char* name) const {
  if (name != nullptr) {
    for (int i = 0; i < pPtr->sections.Num(); ++i) {
      if (kaStrCmp(pPtr->sections[i].name.c_str(), name) == 0) return i;
    }
  }
  // Not -1, because GetItemCount and the item getters take -1 to mean all items; a failed search
  // passed on to them is thus a bad index.
  return -2;
}

int32_t KaIni::FindLastSection(const char* name) const {
  if (name != nullptr) {
    for (int i = pPtr->sections.Num() - 1; i >= 0; --i) {
      if (kaStrCmp(pPtr->sections[i].name.c_str(), name) == 0) return i;
    }
  }
  return -1;
}

int32_t KaIni::GetItemCount(int32_t section) const {
  if (section == -1) return pPtr->keys.Num();
  if (section < 0 || section >= pPtr->sections.Num()) return -1;
  return pPtr->sections[section].count;
}

int32_t KaIni::ItemIndex(int32_t section, int32_t item) const {
  const int32_t count = GetItemCount(section);
  if (count < 0 || item < 0 || item >= count) return -1;
  // A section with start 5 has its item 1 at index 6.
  return section == -1 ? item : pPtr->sections[section].start + item;
}

const char* KaIni::GetItemKey(int32_t section, int32_t item) const {
  const int32_t index = ItemIndex(section, item);
  return index < 0 ? nullptr : pPtr->keys[index].c_str();
}

const char* KaIni::GetItemValue(int32_t section, int32_t item) const {
  const int32_t index = ItemIndex(section, item);
  return index < 0 ? nullptr : pPtr->values[index].c_str();
}

const char* KaIni::GetValue(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  for (int s = 0; s < pPtr->sections.Num(); ++s) {
    const KaIniSection& record = pPtr->sections[s];
    if (kaStrCmp(record.name.c_str(), section) != 0) continue;
    for (int i = record.start; i < record.start + record.count; ++i) {
      if (kaStrCmp(pPtr->keys[i].c_str(), key) == 0) return pPtr->values[i].c_str();
    }
  }
  return nullptr;
}

bool KaIni::GetBool(const char* section, const char* key, bool& out) const {
  const char* value = GetValue(section, key);
  if (value == nullptr) return false;
  int32_t number;
  if (ReadHexPrefix(value, number)) {
    out = number != 0;
    return true;
  }
  return kaTextToBool(value, out);
}

bool KaIni::GetInt(const char* section, const char* key, int32_t& out) const {
  const char* value = GetValue(section, key);
  if (value == nullptr) return false;
  // The string functions read "0x1G" as 0 as a whole; a configuration value reads as far as its
  // digits go.
  if (ReadHexPrefix(value, out)) return true;
  // A local takes the number, so out is written only after a successful conversion.
  int number;
  if (!kaTextToInt(value, number)) return false;
  out = number;
  return true;
}

int32_t KaIni::AddSection(const char* section, const char* after) {
  // clang-format off
  KA_ASSERT(section!=NULL);
  // clang-format on
  const int32_t existing = FindSection(section);
  if (existing >= 0) return existing;
  const int32_t count = pPtr->sections.Num();
  int32_t index = count;
  if (after != nullptr && after[0] == '\0') {
    index = 0;
  } else if (after != nullptr) {
    const int32_t last = FindLastSection(after);
    if (last >= 0) index = last + 1;
  }
  // The new section starts where the items of the sections before it end. Later starts need no
  // shift, since it has no items yet.
  int32_t itemIdx = 0;
  for (int32_t sectionIdx = 0; sectionIdx < index; ++sectionIdx) {
    // clang-format off
    KA_ASSERT(pPtr->sections[sectionIdx].start==itemIdx);
    // clang-format on
    itemIdx += pPtr->sections[sectionIdx].count;
  }
  KaIniSection record;
  record.name = section;
  record.start = itemIdx;
  ++pPtr->changes;
  InsertAt(pPtr->sections, index, record);
  return index;
}

KaStr KaIni::ResolveValue(const char* value) const {
  if (!pPtr->resolveReferences || strlen(value) < 3 || strncmp(value, "@>", 2) != 0) return KaStr(value);
  // file, section, key, default: the text split at every ':'.
  KaStr parts[4];
  int n = 0;
  const char* begin = value + 2;
  // The terminating NUL closes the last part, so the loop handles it like a ':'. "@>a.ini:S:k:7"
  // gives "a.ini", "S", "k" and "7"; "@>C:/a.ini:S:k:7" has five parts and is kept as text.
  for (const char* p = begin;; ++p) {
    if (*p != ':' && *p != '\0') continue;
    if (n == 4) return KaStr(value);  // more than four parts: no reference
    parts[n++].Append(begin, static_cast<int>(p - begin));
    if (*p == '\0') break;
    begin = p + 1;
  }
  if (n != 4) return KaStr(value);
  KaIni target;
  target.pPtr->resolveReferences = false;
  // A file that fails to parse gives the default, even if the key was read before the fault.
  if (target.LoadFromFile(parts[0].c_str(), nullptr, 0)) {
    const char* found = target.GetValue(parts[1].c_str(), parts[2].c_str());
    if (found != nullptr) return KaStr(found);
  }
  return parts[3];
}

bool KaIni::SetValue(const char* section, const char* key, const char* value) {
  if (value == nullptr) value = "";
  // Copies first: the texts may be the document's own (a value copied from another key), and
  // inserting moves the document's texts.
  const KaStr keyText(key);
  int32_t index = FindLastSection(section);
  if (index < 0) index = AddSection(section, nullptr);
  // Taken only after AddSection, which may move the records; the inserts below touch the keys and
  // values alone, so it stays valid.
  KaIniSection& record = pPtr->sections[index];
  const int32_t end = record.start + record.count;
  for (int32_t i = record.start; i < end; ++i) {
    if (!(pPtr->keys[i] == keyText)) continue;
    // Compares the unresolved text with the stored one, so setting a reference again normally
    // resolves it anew and counts as a change, even when the result is the same.
    if (kaStrCmp(pPtr->values[i].c_str(), value) == 0) return true;
    pPtr->values[i] = ResolveValue(value);
    ++pPtr->changes;
    return true;
  }
  const KaStr resolved = ResolveValue(value);
  // Keys and values take the same index, or every later pair would come apart.
  InsertAt(pPtr->keys, end, keyText);
  InsertAt(pPtr->values, end, resolved);
  ++record.count;
  // All items behind the new one moved up by one, so the later sections start one further on.
  for (int32_t s = index + 1; s < pPtr->sections.Num(); ++s) ++pPtr->sections[s].start;
  ++pPtr->changes;
  return true;
}

void KaIni::SetBool(const char* section, const char* key, bool value) {
  SetValue(section, key, kaBoolToText(value));
}

void KaIni::SetInt(const char* section, const char* key, int32_t value, bool hex) {
  SetValue(section, key, kaIntToText(value, hex));
}

void KaIni::SetUInt(const char* section, const char* key, uint32_t value, bool hex) {
  SetValue(section, key, kaIntToText(static_cast<int32_t>(value), hex));
}

void KaIni::SetFloat(const char* section, const char* key, float value) {
  // "%f" of the largest floats takes 47 characters; a shorter buffer would cut digits and store a
  // different number.
  char text[64];
  // Six decimals are kept: 1.5 becomes "1.500000", and 0.0000001 becomes "0.000000".
  snprintf(text, sizeof text, "%f", static_cast<double>(value));
  SetValue(section, key, text);
}

}  // namespace ka_base
