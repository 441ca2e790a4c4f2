#include "ka_encoding_mgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "ka_assert.h"
#include "ka_char_converter.h"
#include "ka_encoding_base.h"
#include "ka_log.h"
#include "platform/native_text.h"

namespace ka_base {

namespace {

std::atomic<KaEncodingMgr*> g_manager{nullptr};

// A new encoding for the names Find may make; null for any other.
std::unique_ptr<KaEncodingBase> MakeEncoding(const char* name) {
  auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
  if (is("GBK")) return std::make_unique<KaEncodingGBK>();
  if (is("CP950") || is("BIG5")) return std::make_unique<KaEncodingCP950>();
  if (is("CP949")) return std::make_unique<KaEncodingCP949>();
  if (is("VISCII")) return std::make_unique<KaEncodingVISCII>();
  if (is("BigEndianUnicode")) return std::make_unique<KaEncodingBigEndianUnicode>();
  if (is("UTF-8")) return std::make_unique<KaEncodingUTF8>();
  return nullptr;
}

// File names leave the process as UTF-8 converted from native text (platform/native_text.h). They
// must be read in the character set the encodings now take as their native side, or a name read
// from a file (a server's list, a script) and the same name on disk would not meet. The encodings
// find that side by the default encoding's name in the converter table, falling back to its first
// row ("Unicode" and "ASCII" as code page both give US-ASCII); the table's row names are the C
// library's names of those character sets.
void FollowNativeCharset(const KaEncoding& native) {
  const KaCharConverter* row = KaCharConverter::Find(native.GetName().c_str());
  const char* charset = (row != nullptr ? *row : KaCharConverter::Fallback()).Name();
  if (!platform::SetNativeCharset(charset)) {
    KaLog::Error(GetEngineLog(), "KaEncodingMgr: file names keep the charset %s, %s is not available\n",
                 platform::NativeCharset().c_str(), charset);
  }
}

}  // namespace

KaEncodingMgr::KaEncodingMgr()
    : m_default(nullptr),
      m_defaultName("ASCII"),
      m_resource(nullptr),
      m_resourceName("ASCII"),
      m_resourceExplicit(false),
      m_codePageSet(false),
      m_ascii(nullptr),
      m_unicode(nullptr) {
  // The built-ins are owned from the start, so that Clear deletes them whether or not
  // InitBuiltins ran.
  auto ascii = std::make_unique<KaEncodingASCII>();
  auto unicode = std::make_unique<KaEncodingUnicode>();
  m_ascii = ascii.get();
  m_unicode = unicode.get();
  m_owned.push_back(std::move(ascii));
  m_owned.push_back(std::move(unicode));
  m_default = m_resource = m_ascii;
}

KaEncodingMgr::~KaEncodingMgr() noexcept(false) { KA_ASSERT(mapEncoding.empty()); }

bool KaEncodingMgr::InitBuiltins() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_ascii || !m_unicode) return false;  // cleared
  if (!m_ascii->Init() || !m_unicode->Init()) return false;
  RegisterLocked(m_ascii->GetName().c_str(), m_ascii, false);
  RegisterLocked(m_unicode->GetName().c_str(), m_unicode, false);
  return true;
}

void KaEncodingMgr::Register(const char* name, KaEncoding* encoding, bool owned) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  RegisterLocked(name, encoding, owned);
}

void KaEncodingMgr::RegisterLocked(const char* name, KaEncoding* encoding, bool owned) {
  if (!name || !encoding) return;
  m_all.push_back(encoding);
  mapEncoding[name] = encoding;
  const bool ownedAlready =
      std::any_of(m_owned.begin(), m_owned.end(), [encoding](const auto& e) { return e.get() == encoding; });
  if (owned && !ownedAlready) m_owned.emplace_back(encoding);
}

KaEncoding* KaEncodingMgr::Find(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return FindLocked(name);
}

KaEncoding* KaEncodingMgr::FindLocked(const char* name) {
  if (!name) return nullptr;
  auto it = mapEncoding.find(name);
  if (it != mapEncoding.end()) return it->second;

  std::unique_ptr<KaEncodingBase> encoding = MakeEncoding(name);
  if (!encoding) return nullptr;
  if (m_codePageSet) encoding->SetNativeName(m_default->GetName());
  if (!encoding->Init()) {
    encoding->Prepare();
    return nullptr;
  }
  // Registered under the name asked for: "BIG5" stays "BIG5" although the encoding calls itself
  // "CP950", and a later Find("CP950") makes an encoding of its own.
  KaEncoding* found = encoding.release();
  RegisterLocked(name, found, true);
  return found;
}

bool KaEncodingMgr::SetDefaultCodePage(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  KaEncoding* encoding = FindLocked(name);
  if (!encoding) return false;
  m_default = encoding;
  m_defaultName = name;
  if (!m_resourceExplicit) {
    m_resource = encoding;
    m_resourceName = name;
  }
  m_codePageSet = true;
  for (KaEncoding* e : m_all) e->SetNativeEncoding(*encoding);
  FollowNativeCharset(*encoding);
  return true;
}

bool KaEncodingMgr::SetDefaultResourceCodePage(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  KaEncoding* encoding = FindLocked(name);
  if (!encoding) return false;
  m_resourceExplicit = true;
  m_resource = encoding;
  m_resourceName = name;
  return true;
}

void KaEncodingMgr::Clear() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  mapEncoding.clear();
  m_all.clear();
  for (const auto& encoding : m_owned) encoding->Prepare();
  m_owned.clear();
  // Everything below pointed at the encodings just deleted.
  m_ascii = m_unicode = nullptr;
  m_default = m_resource = nullptr;
  m_codePageSet = false;
}

KaEncoding* KaEncodingMgr::GetDefaultEncoding() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_default;
}

KaStr KaEncodingMgr::GetDefaultName() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_defaultName;
}

KaEncoding* KaEncodingMgr::GetResourceEncoding() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_resource;
}

KaEncoding* KaEncodingMgr::GetUnicodeEncoding() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_unicode;
}

void kaSetEncodingMgr(KaEncodingMgr* manager) { g_manager.store(manager, std::memory_order_release); }

KaEncodingMgr* kaGetEncodingMgr() { return g_manager.load(std::memory_order_acquire); }

KaEncoding* kaGetDefaultEncoding() {
  KaEncodingMgr* manager = kaGetEncodingMgr();
  return manager ? manager->GetDefaultEncoding() : nullptr;
}

KaEncoding* kaGetResourceEncoding() {
  KaEncodingMgr* manager = kaGetEncodingMgr();
  return manager ? manager->GetResourceEncoding() : nullptr;
}

KaEncoding* kaGetUnicodeEncoding() {
  KaEncodingMgr* manager = kaGetEncodingMgr();
  return manager ? manager->GetUnicodeEncoding() : nullptr;
}

KaEncoding* GetUTF8Encoding() {
  KaEncodingMgr* manager = kaGetEncodingMgr();
  return manager ? manager->Find("UTF-8") : nullptr;
}

KaEncoding* GetBigEndianUnicodeEncoding() {
  KaEncodingMgr* manager = kaGetEncodingMgr();
  return manager ? manager->Find("BigEndianUnicode") : nullptr;
}

bool kaSetDefaultCodePage(const char* name) {
  KaEncodingMgr* manager = kaGetEncodingMgr();
  return manager && manager->SetDefaultCodePage(name);
}

bool kaSetDefaultResourceCodePage(const char* name) {
  KaEncodingMgr* manager = kaGetEncodingMgr();
  return manager && manager->SetDefaultResourceCodePage(name);
}

}  // namespace ka_base
