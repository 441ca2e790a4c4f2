/*
 * Turns the rows of a CSV text into entries keyed by id and, through the agent, fills one
 * process-wide map that GetLanString and GetLanFormat read. Both LoadByStr overloads only open the
 * text and hand it to TakeRows, which calls MakeKey and then OnLoadRow for each row with an id.
 * That order matters, because the agent files the text under the key MakeKey has just built.
 */
#include "game_res_table.h"

#include <cstring>
#include <unordered_map>

#include "ka_base.h"
#include "ka_csv.h"
#include "ka_log.h"

namespace {

using ka_base::KaLog;

// The message map: key -> text, both native text.
std::unordered_map<std::string, std::string>& MessageMap() {
  static std::unordered_map<std::string, std::string> map;
  return map;
}

KaLog* RootLog() { return ka_base::kaGetBase()->GetLog().Get(); }

constexpr const char* kKeyColumn = "STRID";
constexpr const char* kTextColumn = "LAN";

}  // namespace

const char* GetLanString(const char* key) {
  if (key == nullptr) return key;
  // The pointer handed out belongs to the string stored in the map; inserting other keys later
  // does not move it, while ClearLanTable ends its life.
  auto found = MessageMap().find(key);
  return found != MessageMap().end() ? found->second.c_str() : key;
}

std::string FormatConversions(const char* format) {
  std::string conversions;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    // The outer loop steps once more after each conversion, so "%5" must leave through the break:
    // p already stands on the terminator and another step would pass it.
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0123456789.*hlLqjzt", *p) != nullptr) ++p;
    conversions += '%';
    if (*p == '\0') break;
    conversions += *p;
  }
  return conversions;
}

const char* GetLanFormat(const char* key, const char* conversions) {
  const char* text = GetLanString(key);
  // Compares pointers, not characters: only a missing key comes back as the very pointer passed
  // in.
  if (text == key) return key;
  return FormatConversions(text) == conversions ? text : key;
}

void ClearLanTable() { MessageMap().clear(); }

template <typename Entry>
bool CGameResTable<Entry>::LoadByStr(const char* fileName) {
  m_name = fileName;
  ka_base::KaCsv table;
  if (!table.LoadFile(fileName, nullptr, nullptr, nullptr)) return false;
  return TakeRows(table);
}

template <typename Entry>
bool CGameResTable<Entry>::LoadByStr(ka_base::KaArchive* archive) {
  m_name = "arc";
  ka_base::KaCsv table;
  if (archive == nullptr || !table.Load(archive, nullptr, nullptr)) return false;
  return TakeRows(table);
}

template <typename Entry>
bool CGameResTable<Entry>::TakeRows(const ka_base::KaTable& table) {
  const int32_t header = table.FindRowOf(kKeyColumn);
  if (header < 0) return false;
  for (int32_t row = header + 1; row < table.GetRowCount(); ++row) {
    const char* id = table.GetCellByColumnName(row, kKeyColumn);
    if (id[0] == '\0') continue;
    MakeKey(id);
    // Indexing creates the slot, so an id whose row fails to load still has an entry.
    std::unique_ptr<Entry>& slot = m_entries[id];
    if (slot && m_reportDuplicates) {
      KaLog::Error(RootLog(), "res '%s' id '%s' dup.\n", m_name.c_str(), id);
    }
    // A repeated id reuses its entry and OnLoadRow fills it again, so here the last row wins,
    // unlike in the message map.
    if (!slot) slot = std::make_unique<Entry>();
    if (!OnLoadRow(table.GetRow(row), *slot)) {
      KaLog::Info(RootLog(), "CGameResTable::LoadByStr error, line = %d, id = %s\n", row, id);
      return false;
    }
  }
  m_loaded = true;
  return true;
}

template <typename Entry>
Entry* CGameResTable<Entry>::FindEntry(const std::string& id) {
  auto found = m_entries.find(id);
  return found != m_entries.end() ? found->second.get() : nullptr;
}

// The member bodies live in this source file, so other files can link only against the
// instantiation made here.
template class CGameResTable<std::string>;

void CGameResTableLanAgent::MakeKey(const char* id) { m_currentKey = m_keyPrefix + id; }

bool CGameResTableLanAgent::OnLoadRow(const ka_base::KaTableRow& row, std::string& entry) {
  entry = row.GetCellByColumnName(kTextColumn);
  // emplace leaves an existing text untouched and reports false, which keeps pointers already
  // handed out valid.
  if (!MessageMap().emplace(m_currentKey, entry).second) {
    KaLog::Error(RootLog(), "Lan '%s' id %s dup.\n", TableName().c_str(), m_currentKey.c_str());
  }
  return true;
}

bool LoadLanTableFromFile(const char* fileName) {
  // The agent and its own entries go away on return; the texts live on in the message map.
  CGameResTableLanAgent agent;
  return agent.LoadByStr(fileName);
}

bool LoadLanTableFromPack(ka_base::KaArchive* archive) {
  CGameResTableLanAgent agent;
  return agent.LoadByStr(archive);
}
