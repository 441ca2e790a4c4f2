// The localized message table: every text the launcher shows its user is named by a message key
// ("msg_error", "msg_exe_already_run", ...) and looked up here. The table is filled once at
// start-up from the skin's "message.csv" (a "STRID" key column and a "LAN" text column); a key the
// table lacks stands for itself, so there is always something to show.
//
// CGameResTable is the loader of id-keyed CSV tables; CGameResTableLanAgent is its use for the
// message map.
//
// Contract:
//  - The map is filled on the UI thread during start-up, before any other thread of the program
//    runs, and only read afterwards (from any thread, without a lock).
//  - Entries are never changed or removed once loaded: a text GetLanString answers stays valid
//    for the life of the process.
//  - The table comes with the downloadable skin: GetLanFormat hands out a text as a printf format
//    only when it holds exactly the conversions the caller passes.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "ka_table.h"

namespace ka_base {
class KaArchive;
}

// The localized text of key, or the very pointer key when the table has no such key.
const char* GetLanString(const char* key);
// The localized text of key for use as a printf format whose conversions are exactly
// conversions (e.g. "%s%d", "" for none; "%%" is text, not a conversion); key itself when the
// table lacks the key or its text holds other conversions.
const char* GetLanFormat(const char* key, const char* conversions);
// The conversions of a printf format in order ("%-5s at %d%%" gives "%s%d"), flags, widths and
// precisions dropped. A conversion cut short at the end of the text gives "%".
std::string FormatConversions(const char* format);

// Fills the message table from the named file (read through the base's file system) or from the
// archive; true on success. Rows already taken stay in effect after a failure.
bool LoadLanTableFromFile(const char* fileName);
bool LoadLanTableFromPack(ka_base::KaArchive* archive);

// Empties the message table (for tests; the program loads it once and keeps it).
void ClearLanTable();

// A table of entries keyed by the "STRID" column of a CSV text.
template <typename Entry>
class CGameResTable {
 public:
  CGameResTable() = default;
  virtual ~CGameResTable() = default;
  CGameResTable(const CGameResTable&) = delete;
  CGameResTable& operator=(const CGameResTable&) = delete;

  // Loads the table from the named file (through the base's file system); true on success.
  bool LoadByStr(const char* fileName);
  // Loads the table from the archive's text; the table is then named "arc".
  bool LoadByStr(ka_base::KaArchive* archive);
  // The entry of an id, or null.
  Entry* FindEntry(const std::string& id);

 protected:
  // Called with each row's id before the row is handled.
  virtual void MakeKey(const char* id) { (void)id; }
  // Fills entry from the row; false stops the load.
  virtual bool OnLoadRow(const ka_base::KaTableRow& row, Entry& entry) = 0;
  // The name duplicate and error lines carry: the file name, or "arc".
  const std::string& TableName() const { return m_name; }

 private:
  // Takes the rows of a loaded text.
  bool TakeRows(const ka_base::KaTable& table);

  std::map<std::string, std::unique_ptr<Entry>> m_entries;
  std::string m_name;
  bool m_loaded = false;
  bool m_reportDuplicates = true;
};

// Copies each row's "LAN" text into the message map under its key (the first row of a key wins).
class CGameResTableLanAgent : public CGameResTable<std::string> {
 protected:
  void MakeKey(const char* id) override;
  bool OnLoadRow(const ka_base::KaTableRow& row, std::string& entry) override;

 private:
  std::string m_keyPrefix;
  std::string m_currentKey;
};
