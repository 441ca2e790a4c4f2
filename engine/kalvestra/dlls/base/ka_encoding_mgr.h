// KaEncodingMgr: the registry of text encodings that the base holds. It makes encodings by name
// when they are first asked for, keeps the default encoding (the native text of the process once
// a default code page is set) and the resource encoding (the encoding new archives read with).
//
// Contract:
//  - The manager owns every encoding it makes; they live until Clear.
//  - Until a default code page is set, the default and resource encodings are "ASCII" while the
//    native side of every conversion is GBK. SetDefaultCodePage makes its encoding the native side
//    of every registered encoding and of every encoding made later.
//  - Clear must run before the manager is destroyed (the destructor asserts it).
//  - The manager may be used from any thread; its operations lock it. Code pages are set during
//    start-up, while no other thread converts text.
//
// The free functions below act on the manager the base installed with kaSetEncodingMgr; without
// one they answer null or false.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ka_encoding.h"
#include "ka_str.h"

namespace ka_base {

class KaEncodingBase;

class KaEncodingMgr {
 public:
  // Makes the built-in "ASCII" and "Unicode" encodings; both are default and resource encoding
  // until code pages are set. Nothing is registered before InitBuiltins.
  KaEncodingMgr();
  // Asserts "mapEncoding.empty()".
  ~KaEncodingMgr() noexcept(false);

  KaEncodingMgr(const KaEncodingMgr&) = delete;
  KaEncodingMgr& operator=(const KaEncodingMgr&) = delete;

  // Initialises the built-ins and registers them under their names; false when either fails.
  bool InitBuiltins();
  // Registers encoding under name (replacing what the name found before); with owned the manager
  // deletes it in Clear.
  void Register(const char* name, KaEncoding* encoding, bool owned);
  // The encoding registered under name; else a new one when name is "GBK", "CP950", "BIG5",
  // "CP949", "VISCII", "BigEndianUnicode" or "UTF-8" (exact spelling), registered under name.
  // Null for any other name, and for "ASCII" and "Unicode" before InitBuiltins.
  KaEncoding* Find(const char* name);
  // Makes the encoding of name the default (and, unless a resource code page was set, the
  // resource) encoding and the native side of all encodings. False, changing nothing, when Find
  // knows no such encoding.
  bool SetDefaultCodePage(const char* name);
  // Makes the encoding of name the resource encoding for good (later default code pages leave it);
  // false, changing nothing, when Find knows no such encoding.
  bool SetDefaultResourceCodePage(const char* name);
  // Forgets every registration and deletes the owned encodings, the built-ins included; the
  // default and resource encodings are null afterwards.
  void Clear();

  KaEncoding* GetDefaultEncoding() const;
  // The name the default encoding was set by ("ASCII" before a default code page is set).
  KaStr GetDefaultName() const;
  KaEncoding* GetResourceEncoding() const;
  // The built-in "Unicode" encoding.
  KaEncoding* GetUnicodeEncoding() const;

 private:
  KaEncoding* FindLocked(const char* name);
  void RegisterLocked(const char* name, KaEncoding* encoding, bool owned);

  // Recursive, so that whatever an encoding's Init calls (it may log) can still ask the manager.
  mutable std::recursive_mutex m_lock;
  std::vector<KaEncoding*> m_all;  // every registration, in order (an encoding under two names twice)
  std::map<std::string, KaEncoding*> mapEncoding;
  std::vector<std::unique_ptr<KaEncoding>> m_owned;
  KaEncoding* m_default;
  KaStr m_defaultName;
  KaEncoding* m_resource;
  KaStr m_resourceName;
  bool m_resourceExplicit;
  bool m_codePageSet;  // a default code page was set: it is the native side of new encodings
  KaEncodingBase* m_ascii;
  KaEncodingBase* m_unicode;
};

// Installs the manager the free functions act on (the base installs its own); null uninstalls.
// Not owning.
void kaSetEncodingMgr(KaEncodingMgr* manager);
KaEncodingMgr* kaGetEncodingMgr();

// The default encoding: the parsers read with it when they are given none.
KaEncoding* kaGetDefaultEncoding();
// The resource encoding: the encoding every new archive gets.
KaEncoding* kaGetResourceEncoding();
// The built-in "Unicode" encoding.
KaEncoding* kaGetUnicodeEncoding();
// Find("UTF-8") and Find("BigEndianUnicode"), for byte-order-mark detection.
KaEncoding* GetUTF8Encoding();
KaEncoding* GetBigEndianUnicodeEncoding();
// SetDefaultCodePage and SetDefaultResourceCodePage on the installed manager.
bool kaSetDefaultCodePage(const char* name);
bool kaSetDefaultResourceCodePage(const char* name);

}  // namespace ka_base
