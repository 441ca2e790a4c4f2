// KaIni: an INI document held in memory. The base reads its whole configuration through it, and
// each engine gets the document at start-up to read its own section.
//
// A document is a list of sections in order, each with its items (a key and a value, both kept as
// text). Items that stand before the first section header belong to the section named "".
//
// Text rules (KaIniParser, ka_ini_parser.h, reads them):
//  - Blanks are space, TAB, CR and LF. ';', '#' and "//" start a comment that runs to the end of
//    the line.
//  - "[name]" starts a section; blanks around the name are dropped, blanks inside it kept. Only
//    blanks and a comment may follow on the line. A name seen again continues that section.
//  - "key = value": a key of ASCII letters, digits and the bytes '_' to DEL; blanks (line ends
//    too) may stand on either side of '='. The value is one of
//      "quoted text"    kept as written between the quotes, backslash escapes included;
//      0x1F             hexadecimal, stored as its signed decimal text ("%d" of the 32 bits);
//      -12, 3.5         decimal, stored as "%d" or, with a '.', as "%f";
//      true, false      stored as written;
//      plain text       from a letter or '_'..DEL up to a space, line end or comment ('\' keeps
//                       the byte behind it); TAB does not end it.
//    Only spaces, TABs and a comment may follow a value on its line. A key may occur once in a
//    section.
//  - A decimal beyond the 32-bit range stores the nearest limit (2147483647 or -2147483648), and a
//    decimal with a '.' beyond the float range stores the largest float of its sign. Hexadecimal
//    keeps its last eight digits.
//  - A value "@>file:section:key:default" (split at every ':', exactly four parts) is a reference:
//    the value of key in section of that INI file stands in its place, or default when the file
//    does not load or lacks the key. References resolve one level: a referenced value that is a
//    reference itself is stored as its text, so files that refer to each other always load. Any
//    other "@>" text is stored as it is.
//
// Contract:
//  - Texts are native text; comparisons of section names and keys are exact and case-sensitive.
//  - Texts that the getters answer stay valid until the document changes.
//  - Getters answer false, null or -1 for missing sections, keys and indexes and then leave the
//    caller's out value as it was.
//  - A failed load answers false with a report in GetErrorText (line and column, an excerpt of the
//    line with a caret under the fault, the message); what was read before the fault stays in the
//    document.
//  - A document belongs to one thread; nothing is locked.
#pragma once
#include <cstdint>

namespace ka_base {

class KaArchive;
class KaEncoding;
class KaStr;

class KaIni {
 public:
  KaIni();
  virtual ~KaIni();

  KaIni(const KaIni&) = delete;
  KaIni& operator=(const KaIni&) = delete;

  // Loads the file through the base's file system (kaGetBaseFileSystem) as text: a byte-order
  // mark selects its encoding, else defaultEncoding (null: the archive's resource default). False
  // for a null name, without a base file system, or when the file does not open (the file system
  // logs that). The document takes the file's name unless it has one. reserved means nothing.
  bool LoadFromFile(const char* fileName, KaEncoding* defaultEncoding, int32_t reserved);
  // Loads the rest of the archive, read as native text. False for null. Named "stream" unless the
  // document has a name.
  bool LoadFromStream(KaArchive* archive);
  // Loads the text; named "string" unless the document has a name.
  bool LoadFromString(const KaStr& text);
  // Loads the NUL-terminated native text (asserts "buffer!=NULL"); named "buffer" unless the
  // document has a name. Clears the document first, so buffer must not point into it. Multi-byte
  // characters are told by the default encoding (kaGetDefaultEncoding; none: every byte is one).
  bool LoadFromBuffer(const char* buffer);
  // Empties the sections and items, zeroes the change counter and empties the error text; the name
  // stays.
  void Clear();

  // The report of the last failed load, "" when there is none.
  const char* GetErrorText() const;
  // The document's name: the first of the file name, "buffer", "stream" or "string" it was given.
  const char* GetName() const;
  // Raised by every added section and every added or changed value; only Clear resets it.
  int32_t GetChangeCount() const;

  // The number of sections, and the name of the section at index (null for a bad index).
  int32_t GetSectionCount() const;
  const char* GetSectionName(int32_t section) const;
  // The index of the first section of that name, -2 when there is none.
  int32_t FindSection(const char* name) const;
  // The items of the section at that index; -1 answers the number of all items; a bad index -1.
  int32_t GetItemCount(int32_t section) const;
  // The key and value of the item-th item of the section; with section -1 the index counts over
  // all items in section order. Null for bad indexes.
  const char* GetItemKey(int32_t section, int32_t item) const;
  const char* GetItemValue(int32_t section, int32_t item) const;

  // The value of key in the first section of that name that holds it; null when none does.
  const char* GetValue(const char* section, const char* key) const;
  // "true"/"on" read as true and "false"/"off" as false (compared without case over the word's
  // length, so "Online" is true), else a number as GetInt reads it, true when not 0.
  bool GetBool(const char* section, const char* key, bool& out) const;
  // "0x" and hex digits of either case, up to the first other character; else a text from a digit
  // or '-' as the C library reads decimals (kept inside the int range); else "true"/"on" as 1 and
  // "false"/"off" as 0 (as for GetBool). Anything else is not a number.
  bool GetInt(const char* section, const char* key, int32_t& out) const;

  // Adds an empty section and answers its index; a section of that name already there is answered
  // instead (asserts "section!=NULL"). after null appends, after "" inserts at the front, any other
  // after inserts behind the last section of that name (or appends when there is none).
  int32_t AddSection(const char* section, const char* after);
  // Stores value under key in the last section of that name (made at the end when missing): a new
  // key goes behind the section's last item; an existing one changes unless it holds exactly value.
  // References ("@>...") are resolved first, through the base's file system. Always true.
  bool SetValue(const char* section, const char* key, const char* value);
  // "true" or "false".
  void SetBool(const char* section, const char* key, bool value);
  // "%d", or "0x%X" when hex.
  void SetInt(const char* section, const char* key, int32_t value, bool hex);
  // The same formats over the 32 bits: "%d" gives 0xFFFFFFFF as "-1", which GetInt reads back as
  // the same bits.
  void SetUInt(const char* section, const char* key, uint32_t value, bool hex);
  // "%f".
  void SetFloat(const char* section, const char* key, float value);

 private:
  struct Content;

  // The text that a value stands for: a reference's target (or default), else value itself.
  KaStr ResolveValue(const char* value) const;
  // The index among all items of the item-th item of the section, -1 for bad indexes.
  int32_t ItemIndex(int32_t section, int32_t item) const;
  // The index of the last section of that name, -1 when there is none.
  int32_t FindLastSection(const char* name) const;
  void SetName(const char* name);

  Content* pPtr;
};

}  // namespace ka_base
