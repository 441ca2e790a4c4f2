/*
 * Builds log outputs from an XML file and hangs them on the base's logger tree, in two stages.
 * ReadLogConfig walks the root's children in document order: "outputdef" elements fill a map from
 * name to output, and the first "logger" element hands that map to ReadLoggers, which ends the
 * walk. A definition therefore has to stand before the logger tree that uses it. The map lives for
 * one read, so an output that no logger picked up is let go on return.
 */
#include "ka_log_config.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "ka_base.h"
#include "ka_file.h"
#include "ka_log.h"
#include "ka_log_output.h"
#include "ka_split.h"
#include "ka_tokens.h"
#include "ka_xml_doc.h"
#include "ka_xml_node.h"
#include "platform/console.h"

namespace ka_base {

namespace {

using OutputMap = std::map<std::string, SmartPtr<KaLogOutput>>;

void Print(const char* text) { platform::ConsoleWrite(text, std::strlen(text)); }

[[gnu::format(printf, 1, 2)]] void PrintFormat(const char* format, ...) {
  char text[1024];
  va_list args;
  // Longer text is cut at 1,023 bytes plus the terminator that Print measures by.
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Print(text);
}

bool IsElement(const KaXmlNode* node, const char* name) {
  // IsTag comes first, so the name is compared for elements alone and text between them never
  // matches.
  return node->IsTag() && std::strcmp(node->GetName(), name) == 0;
}

// The priority list of an output: items separated by blanks, tabs, ";" or ",". Any item at all
// first switches every priority off, then the items apply in order.
void ApplyPriorityList(KaLogOutput& output, const char* list) {
  KaList<KaStr> items;
  // A list without items returns before the masks are cleared, so the output keeps the priorities
  // it had.
  if (SplitString(list, " \t;,", items, true) == 0) return;
  for (int priority = 0; priority < 8; ++priority) output.DisablePriority(priority);
  // "+WARN;+INFO;-WARN" switches on 4 and 6, then 4 off again, leaving 6. Names go through
  // PriorityFromName, which is exact and answers 7 for unknown text, so "+warn" switches on 7.
  for (int i = 0; i < items.Num(); ++i) {
    const char* item = items[i].c_str();
    if (std::strcmp(item, "*") == 0)
      output.SetPriority(7);
    else if (item[0] == '+')
      output.EnablePriority(PriorityFromName(item + 1));
    else if (item[0] == '-')
      output.DisablePriority(PriorityFromName(item + 1));
    else
      output.SetPriority(PriorityFromName(item));
  }
}

void ApplyLayoutAndPriority(KaLogOutput& output, const KaXmlNode& definition) {
  const char* layout = definition.GetAttribute("layout");
  // "BasicLayout" keeps the pattern the output already has; any other text is itself the pattern.
  if (layout && std::strcmp(layout, "BasicLayout") != 0) output.SetPattern(layout);
  if (const char* priority = definition.GetAttribute("priority")) ApplyPriorityList(output, priority);
}

// The file output of a "file" definition, its directory made first. Empty when the file cannot
// be opened (reported, not fatal).
SmartPtr<KaLogOutput> MakeFileOutput(const char* name, const char* file, const KaXmlNode& definition,
                                     KaBase* base) {
  // Expanded before the path is split, because tokens may stand in the directory part too.
  const KaStr expanded = ExpandTimeTokens(file);
  const char* path = expanded.c_str();
  const char* lastSlash = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') lastSlash = p;
  KaFile* fs = base->GetFileSystem();
  // For "log/run.txt" this makes "log". A slash at the very start is skipped, as the directory
  // name would be empty. Without a file system the directory must already exist.
  if (lastSlash && lastSlash != path && fs) fs->MakeDir(std::string(path, lastSlash).c_str(), true);

  bool append = false;
  // "true" or text starting with a nonzero number appends; "TRUE" and "yes" read as 0 and truncate
  // the file, as a missing attribute does.
  if (const char* text = definition.GetAttribute("append"))
    append = std::strcmp(text, "true") == 0 || std::atol(text) != 0;
  SmartPtr<KaLogOutput> output = CreateFileOutput(name, path, append);
  if (output.IsNull()) PrintFormat("Log配置错误: 文件[%s]不能打开\n", file);
  return output;
}

// Reads the output definitions of one "outputdef" element into outputs. False on a fatal error.
bool ReadOutputDefinitions(const KaXmlNode& group, OutputMap& outputs, KaBase* base) {
  for (const KaXmlNode* definition = group.GetFirstChild(); definition;
       definition = definition->GetNextSibling()) {
    if (!definition->IsTag()) continue;
    const char* name = definition->GetAttribute("name");
    if (!name) {
      Print("Log配置: 输出必须包含name属性\n");
      return false;
    }
    // Checked before anything is created, since creating a file output already opens the file and
    // may truncate it.
    if (outputs.count(name) != 0) {
      Print("Log配置: 存在两个相同名字的输出\n");
      return false;
    }
    SmartPtr<KaLogOutput> output;
    if (IsElement(definition, "console")) {
      const char* colour = definition->GetAttribute("color");
      output = CreateConsoleOutput(name, static_cast<uint16_t>(std::atol(colour ? colour : "0")));
    } else if (IsElement(definition, "file")) {
      const char* file = definition->GetAttribute("file");
      if (!file) {
        Print("Log配置: file输出必须包含file属性\n");
        return false;
      }
      output = MakeFileOutput(name, file, *definition, base);
    } else if (IsElement(definition, "syslog")) {
      // There is no system log output in this engine: a complete definition is accepted as such.
      if (!definition->GetAttribute("logname")) {
        Print("Log配置: syslog输出必须包含logname属性\n");
        return false;
      }
    }
    // Reached with an empty pointer by a syslog definition, an unknown element or a file that
    // could not be opened; none of them enters the map.
    if (output.IsNull()) continue;
    ApplyLayoutAndPriority(*output, *definition);
    outputs.emplace(name, std::move(output));
  }
  return true;
}

// Reads the logger tree breadth-first, all loggers of one depth before the next, attaching the
// outputs. False when the top logger is not "root".
bool ReadLoggers(const KaXmlNode& top, const OutputMap& outputs, KaBase* base) {
  const char* topName = top.GetAttribute("name");
  if (!topName || std::strcmp(topName, "root") != 0) {
    Print("Log配置: 顶层输出的名字必须为root\n");
    return false;
  }
  // Pairs each element with its logger; taking from the front and adding at the back gives the
  // breadth-first order without recursion.
  std::deque<std::pair<const KaXmlNode*, SmartPtr<KaLog>>> queue;
  queue.emplace_back(&top, base->GetLog());
  while (!queue.empty()) {
    const KaXmlNode* element = queue.front().first;
    // Moved out before pop_front destroys the pair that holds it.
    const SmartPtr<KaLog> log = std::move(queue.front().second);
    queue.pop_front();
    // Without the attribute the logger keeps its setting; any text other than "true" turns passing
    // on off.
    if (const char* toParent = element->GetAttribute("toparent"))
      log->SetToParent(std::strcmp(toParent, "true") == 0);
    for (const KaXmlNode* child = element->GetFirstChild(); child; child = child->GetNextSibling()) {
      const bool isOutput = IsElement(child, "addoutput");
      if (!isOutput && !IsElement(child, "logger")) continue;
      const char* name = child->GetAttribute("name");
      if (!name) {
        // Neither an output nor a logger can be found without a name.
        PrintFormat("Log配置: 找不到%s的输出%s\n", log->GetName().c_str(), "");
        continue;
      }
      if (!isOutput) {
        // GetChild returns an existing child of that name, so the configuration adds to loggers
        // already in the tree rather than replacing them.
        queue.emplace_back(child, log->GetChild(name));
        continue;
      }
      // The map keeps its own reference, so several loggers may name the same output and then
      // share it.
      const auto found = outputs.find(name);
      if (found == outputs.end())
        PrintFormat("Log配置: 找不到%s的输出%s\n", log->GetName().c_str(), name);
      else
        log->AddOutput(found->second);
    }
  }
  return true;
}

}  // namespace

bool ReadLogConfig(const char* fileName, KaBase* base) {
  // ReadLoggers starts from the base's logger without testing it, so a base that has none is
  // refused here.
  if (!fileName || !base || base->GetLog().IsNull()) return false;
  KaXmlDoc doc;
  if (!doc.LoadFile(fileName)) {
    Print("Log配置: 配置文件格式错误\n");
    return false;
  }
  const KaXmlNode* root = doc.GetRoot();
  if (!root || !IsElement(root, "log")) {
    Print("Log配置: 根的名字必须为log\n");
    return false;
  }
  OutputMap outputs;
  for (const KaXmlNode* child = root->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!child->IsTag()) continue;
    if (IsElement(child, "outputdef")) {
      if (!ReadOutputDefinitions(*child, outputs, base)) return false;
    } else if (IsElement(child, "logger")) {
      return ReadLoggers(*child, outputs, base);
    } else {
      Print("Log配置文件项错误\n");
      return false;
    }
  }
  // Reached when the root holds no "logger" element: still a success, though nothing was attached.
  return true;
}

}  // namespace ka_base
