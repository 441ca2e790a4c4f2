/*
 * Runs a skin whose behaviour lives in the Lua script render.lua, turning window events into calls
 * of its functions. Init reads the code page, message table and script, loose under ucfile or from
 * the skin archive, runs the script and decodes the archive's images. StartUp then asks the script
 * whether to go on, makes sure there is a window and shows it. OnFirstRender prepares the default
 * image and back buffer, and Shutdown releases what was built. Window events reach the script
 * under m_scriptLock, which is recursive because these calls nest.
 */
#include "render/render.h"

#include <cstring>
#include <memory>

#include "game_res_table.h"
#include "ka_archive.h"
#include "ka_base.h"
#include "ka_encoding_mgr.h"
#include "ka_engine.h"
#include "ka_file.h"
#include "ka_log.h"
#include "ka_script_mgr.h"
#include "ka_str_func.h"
#include "ka_unzip.h"
#include "ka_zip_file_reader.h"
#include "lan_message_box.h"
#include "math/kam_image.h"
#include "render/present.h"
#include "render/script_call.h"
#include "render/window_create.h"
#include "system_api.h"

extern "C" {
#include <lua.h>
}

using ka_base::KaLog;

namespace {

constexpr const char* kSkinArchive = "ucfile.kap";
// Indexed by ScriptEvent through EventName, so the order has to follow that enum; a name out of
// place would call another event's handler.
constexpr const char* kEventNames[CRender::kEventCount] = {
    "OnMouseMove", "OnMouseWheel",  "OnMouseLDown", "OnMouseLUp", "OnMouseLDbClk", "OnMouseRDown",
    "OnMouseRUp",  "OnMouseRDbClk", "OnKeyDown",    "OnKeyUp",    "OnChar",
};
// The back buffer's colour before the first frame.
constexpr uint32_t kBackBufferColour = 0xFFFFFFFF;
// The face of font slot 0 when the message table names none.
constexpr const char* kLastFaceKey = "\"Arial\"";
constexpr const char* kLastFace = "Arial";

// The script manager, found by Init.
ka_script::KaScriptMgr* g_scriptMgr = nullptr;
// The open skin archive while Init runs (the read hook's source), else null.
ka_base::KaUnzip* g_skinArchive = nullptr;

// Opens the skin archive for the time Init runs and shows it to the read hook.
class SkinArchiveScope {
 public:
  SkinArchiveScope() {
    if (m_zip.Open(kSkinArchive)) g_skinArchive = &m_zip;
  }
  // The destructor body runs before m_zip is destroyed, so the read hook never sees a pointer to a
  // dead archive.
  ~SkinArchiveScope() { g_skinArchive = nullptr; }
  SkinArchiveScope(const SkinArchiveScope&) = delete;
  SkinArchiveScope& operator=(const SkinArchiveScope&) = delete;
  // The archive, or null when it did not open.
  ka_base::KaUnzip* Get() { return m_zip.IsOpen() ? &m_zip : nullptr; }

 private:
  ka_base::KaUnzip m_zip;
};

// "ucfile\<name>", the skin file's name in the engine's file system.
std::string UcFile(const char* name) { return std::string("ucfile\\") + name; }

ka_base::KaFile* Files() { return ka_base::kaGetBase()->GetFileSystem(); }

bool IsUcFile(const char* name) {
  ka_base::KaFile* files = Files();
  return files != nullptr && files->IsFile(UcFile(name).c_str());
}

// The file name of an archive entry (its directories dropped).
const char* FileNameOf(const char* entry) {
  // Only a backslash separates directories: "a\b.tga" gives "b.tga".
  const char* slash = std::strrchr(entry, '\\');
  return slash != nullptr ? slash + 1 : entry;
}

bool IsImageName(const char* fileName) {
  const char* dot = std::strrchr(fileName, '.');
  if (dot == nullptr) return false;
  for (const char* extension : {"jpg", "tga", "bmp", "dds"}) {
    if (ka_base::kaStrICmp(dot + 1, extension) == 0) return true;
  }
  return false;
}

// Text reads as the localized text of key when the table has it; the very key pointer otherwise.
const char* LanOrNull(const char* key) {
  // Comparing addresses rather than contents lets a row whose text equals its key still count as
  // present.
  const char* text = GetLanString(key);
  return text != key ? text : nullptr;
}

}  // namespace

// Answers an archive entry's bytes in a new buffer, with a closing zero that size does not count.
// The caller owns the buffer and gives it back through FreeUcFileCallback. Without an open
// archive, or when the entry is missing, too long or short of data, the result is null and size is
// left untouched.
char* ReadUcFileCallback(const char* name, int32_t* size) {
  if (g_skinArchive == nullptr || name == nullptr || size == nullptr) return nullptr;
  ka_base::KaZipFileReader* reader = g_skinArchive->OpenEntry(name);
  if (reader == nullptr) return nullptr;
  const int32_t length = reader->GetLength();
  char* buffer = nullptr;
  if (length >= 0 && length <= ka_script::kaScriptMaxBytes()) {
    // The check above keeps a negative length from turning into a huge size_t; the extra byte is
    // for the closing zero.
    buffer = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    // An entry that delivers less than its directory declares is refused, not padded.
    if (buffer != nullptr && reader->Serialize(buffer, length) != length) {
      delete[] buffer;
      buffer = nullptr;
    }
  }
  g_skinArchive->CloseEntry(reader);
  if (buffer == nullptr) return nullptr;
  buffer[length] = '\0';
  *size = length;
  return buffer;
}

// Has to stay delete[], to match the new[] in ReadUcFileCallback.
void FreeUcFileCallback(char* buffer) { delete[] buffer; }

const char* CRender::EventName(ScriptEvent event) { return kEventNames[event]; }

CRender::CRender() {
  for (bool& enabled : m_enabled) enabled = true;
}

CRender::~CRender() = default;

void CRender::StopBox(const char* text) {
  platform::ShowMessageBox(text, GetLanString("msg_error"), platform::MessageIcon::kError);
}

// The order of steps matters. The file hooks are set before the script is loaded, and the script
// API is registered before Run, so that the script's top-level code can already call it. False
// means the program cannot start; a missing table or script and a script error also show a box,
// while a failed code page read does not.
bool CRender::Init() {
  ka_base::KaBase* base = ka_base::kaGetBase();
  // Null when the engine is absent or of another type; LoadSkinScript then finds no script and
  // Init fails there.
  g_scriptMgr =
      base->GetEngineList() != nullptr
          ? dynamic_cast<ka_script::KaScriptMgr*>(ka_base::FindEngine(*base->GetEngineList(), "KaScriptMgr"))
          : nullptr;
  KaLog::Info(ka_base::GetEngineLog(), "BaseDir: %s\n", base->GetBaseDir().c_str());

  // The archive is open only until Init returns, by whichever exit. This is why its images are
  // decoded here and not when first drawn.
  SkinArchiveScope archive;
  ka_base::KaUnzip* zip = archive.Get();
  if (zip != nullptr) {
    // The hooks stay set after Init, but answer null once the archive scope has ended; Shutdown
    // removes them.
    ka_script::KaScriptMgr::SetFileHooks(ReadUcFileCallback, FreeUcFileCallback);
    const int32_t count = zip->GetEntryCount();
    ka_base::KaZipEntryInfo info;
    for (int32_t i = 0; i < count; ++i) {
      if (zip->GetEntryInfo(i, info))
        KaLog::Info(ka_base::GetEngineLog(), "zip %d %s\n", info.directory, info.name);
    }
  }
  if (!ReadCodePage(zip)) return false;
  if (!LoadMessageTable(zip) || !LoadSkinScript(zip)) {
    StopBox(GetLanString("msg_file_not_find"));
    return false;
  }

  lua_State* L = m_script->GetState();
  RegisterScriptApi(L, this);
  m_script->Run();
  // A failed run leaves its error on the stack; a clean one leaves it empty.
  if (const char* text = ScriptErrorText(L, 0)) {
    // Copied first, because clearing the stack lets Lua collect the string that text points to.
    const std::string error = text;
    lua_settop(L, 0);
    StopBox(error.c_str());
    return false;
  }

  // The script is asked only when codepage.txt named no page. An error, no string or a name longer
  // than kMaxCodePage leaves m_codePage empty and the default encoding as it was.
  if (m_codePage.empty()) {
    const char* page = nullptr;
    if (CallScriptFunc(m_script, "GetResCodePageStr", ":s", &page) == nullptr && page != nullptr &&
        std::strlen(page) <= kMaxCodePage) {
      m_codePage = page;
    }
    if (!m_codePage.empty()) ka_base::kaSetDefaultCodePage(m_codePage.c_str());
  }
  if (zip != nullptr) DecodeArchiveImages(*zip);
  return true;
}

// A loose codepage.txt wins over the archive's, and if it exists but cannot be read, the archive
// is not tried. With neither present, line is still all zeros, so m_codePage becomes empty and the
// result is true.
bool CRender::ReadCodePage(ka_base::KaUnzip* zip) {
  // Room for 98 characters: a longer first line fails the read and the start.
  char line[kMaxCodePage] = {};
  ka_base::KaFile* files = Files();
  const std::string path = UcFile("codepage.txt");
  if (files != nullptr && files->IsFile(path.c_str())) {
    ka_base::KaArchive* text = files->OpenText(path.c_str(), 0, nullptr);
    const bool read = text != nullptr && text->ReadLine(line, sizeof line);
    if (text != nullptr) files->ReleaseArchive(text);
    if (!read) return false;
  } else if (zip != nullptr && zip->Locate("codepage.txt", true)) {
    ka_base::KaZipFileReader* entry = zip->OpenCurrentEntry();
    const bool read = entry != nullptr && entry->ReadLine(line, sizeof line);
    zip->CloseEntry(entry);
    if (!read) return false;
  }
  m_codePage = line;
  if (!m_codePage.empty()) ka_base::kaSetDefaultCodePage(m_codePage.c_str());
  return true;
}

// A loose message.csv wins, and when it fails to load there is no fallback to the archive. False,
// which ends Init, also comes from an archive entry that does not load and from having neither
// loose file nor archive.
bool CRender::LoadMessageTable(ka_base::KaUnzip* zip) {
  bool loaded = false;
  if (IsUcFile("message.csv")) {
    loaded = LoadLanTableFromFile(UcFile("message.csv").c_str());
  } else if (zip != nullptr) {
    // An archive without the table starts with every text equal to its key.
    if (!zip->Locate("message.csv", true)) return true;
    ka_base::KaZipFileReader* entry = zip->OpenCurrentEntry();
    loaded = entry != nullptr && LoadLanTableFromPack(entry);
    zip->CloseEntry(entry);
  } else {
    KaLog::Error(ka_base::GetEngineLog(), "Cannot found '%s'.\n", "message.csv");
    return false;
  }
  if (!loaded) KaLog::Error(ka_base::GetEngineLog(), "load [%s] file false!\n", "message.csv");
  return loaded;
}

// Success is judged by m_script alone, so no script manager, no render.lua and a script that
// failed to load all end in the same log line and false.
bool CRender::LoadSkinScript(ka_base::KaUnzip* zip) {
  if (g_scriptMgr != nullptr) {
    if (IsUcFile("render.lua")) {
      m_script = g_scriptMgr->LoadScriptFile(UcFile("render.lua").c_str(), false);
    } else if (zip != nullptr && zip->Locate("render.lua", true)) {
      ka_base::KaZipFileReader* entry = zip->OpenCurrentEntry();
      if (entry != nullptr) m_script = g_scriptMgr->LoadScript(entry, "render.lua", false);
      zip->CloseEntry(entry);
    }
  }
  if (m_script == nullptr) KaLog::Error(ka_base::GetEngineLog(), "Cannot found '%s'.\n", "render.lua");
  return m_script != nullptr;
}

// Images are filed under their bare file name, so of two with the same name in different
// directories the later entry wins.
void CRender::DecodeArchiveImages(ka_base::KaUnzip& zip) {
  const int32_t count = zip.GetEntryCount();
  ka_base::KaZipEntryInfo info;
  for (int32_t i = 0; i < count; ++i) {
    if (!zip.GetEntryInfo(i, info) || info.directory != 0) continue;
    const char* fileName = FileNameOf(info.name);
    if (!IsImageName(fileName)) continue;
    // OpenCurrentEntry takes no index and relies on GetEntryInfo having moved to entry i; another
    // lookup in between would open the wrong entry.
    ka_base::KaZipFileReader* entry = zip.OpenCurrentEntry();
    // A picture that does not decode is dropped here, and its name later falls to the default
    // image unless a loose file provides it.
    auto image = std::make_unique<ka_base::KaImage>();
    // The decoders refuse pictures beyond the image caps.
    if (entry != nullptr && image->Load(fileName, entry))
      m_images.AddArchiveImage(fileName, std::move(image));
    zip.CloseEntry(entry);
  }
}

// Needs a successful Init, which sets the script and code page used here. The errors of both
// script calls are not looked at: fontSize and stop are preset, so a script without these
// functions gets the default size and goes on. A nonzero result from Startup ends the start
// without a box.
bool CRender::StartUp() {
  int fontSize = kDefaultFontSize;
  CallScriptFunc(m_script, "GetFontSize", ":i", &fontSize);
  int stop = 0;
  CallScriptFunc(m_script, "Startup", ":i", &stop);
  if (stop != 0) return false;
  if (!WriteInstallPathToReg()) return false;
  // A window that exists by now is kept; the default size serves only when there is none.
  if (TheMainWindow().GetWindow() == nullptr &&
      !WindowCreateImpl(kDefaultWidth, kDefaultHeight, 0, 0, true)) {
    return false;
  }
  const char* face = LanOrNull("msg_font_name");
  if (face == nullptr) face = LanOrNull("font_name");
  if (face == nullptr) face = LanOrNull(kLastFaceKey);
  // Without any row the quotes of the last key do not reach the font matcher.
  if (face == nullptr) face = kLastFace;
  const bool bold = ka_base::kaStrICmp(GetLanString("font_weight"), "bold") == 0;
  m_fonts[0].Create(m_codePage.empty() ? nullptr : ka_base::kaGetUnicodeEncoding(), bold, fontSize, face);
  // Set before the window is shown, since Render answers false and calls no script until then.
  m_started = true;
  platform::DesktopWindow* window = TheMainWindow().GetWindow();
  window->Show();
  window->Invalidate();
  return true;
}

// Calls a script function that has no entry in ScriptEvent. Unlike Raise it has no flag to switch
// off, so a failing function is called and logged again each time; for OnRender that means on
// every frame.
void CRender::RaiseUnlisted(const char* function, const char* caller) {
  std::lock_guard<std::recursive_mutex> lock(m_scriptLock);
  if (m_script == nullptr) return;
  if (const char* error = CallScriptFunc(m_script, function, "")) {
    KaLog::Error(ka_base::GetEngineLog(), "%s Error: %s\n", caller, error);
  }
}

void CRender::OnFirstRender() {
  std::lock_guard<std::recursive_mutex> lock(m_scriptLock);
  m_images.CreateDefaultImage();
  RaiseUnlisted("OnStart", "CRender::OnFirstRender");
  int width = 0, height = 0;
  if (platform::DesktopWindow* window = TheMainWindow().GetWindow()) {
    const platform::WindowGeometry geometry = window->GetGeometry();
    width = geometry.width;
    height = geometry.height;
  }
  m_backBuffer.Resize(width, height, kBackBufferColour);
  m_backBuffer.Clear(kBackBufferColour);
  m_version.CreateVersionImage(m_backBuffer);
}

// The result tells only whether StartUp has finished and Shutdown has not run; an error in the
// script's OnRender is logged and still gives true.
bool CRender::Render() {
  if (!m_started) return false;
  RaiseUnlisted("OnRender", "CRender::Render");
  return true;
}

// OnStop runs first, while the script, images and back buffer still exist. Once m_script is null,
// later window events return before reaching any script, so the rest can be torn down without the
// lock.
void CRender::Shutdown() {
  RaiseUnlisted("OnStop", "CRender::Shutdown");
  {
    std::lock_guard<std::recursive_mutex> lock(m_scriptLock);
    if (m_script != nullptr && g_scriptMgr != nullptr) g_scriptMgr->ReleaseScript(m_script);
    m_script = nullptr;
  }
  ka_script::KaScriptMgr::SetFileHooks(nullptr, nullptr);
  // The views go before the window they lie in.
  m_web.reset();
  m_images.Clear();
  m_backBuffer.Resize(0, 0, 0);
  m_version.Release();
  m_started = false;
}

// The leading :: picks the free function; without it, lookup would stop at this one-parameter
// member and the call would not compile.
void CRender::PresentToWindow(platform::PaintTarget& target) {
  ::PresentToWindow(m_backBuffer, m_version, target);
}

// Passes a window event to its script handler. The format has one letter per argument, so "iii"
// goes with delta, x and y. The flag is read and cleared under the lock, together with the call it
// guards.
template <typename... Args>
void CRender::Raise(ScriptEvent event, const char* format, Args... args) {
  std::lock_guard<std::recursive_mutex> lock(m_scriptLock);
  if (m_script == nullptr || !m_enabled[event]) return;
  if (const char* error = CallScriptFunc(m_script, EventName(event), format, args...)) {
    // A missing or failing handler is reported once; the event stays silent afterwards.
    m_enabled[event] = false;
    KaLog::Error(ka_base::GetEngineLog(), "CRender::%s Error: %s\n", EventName(event), error);
  }
}

// The flag is set even without a window, so ReleaseCapture only has to look at m_captured. One
// flag serves both buttons.
void CRender::Capture() {
  if (platform::DesktopWindow* window = TheMainWindow().GetWindow()) window->SetCapture(true);
  m_captured = true;
}

// Does nothing when no capture is held, so a double click and the button release after it can both
// call this.
void CRender::ReleaseCapture() {
  if (!m_captured) return;
  if (platform::DesktopWindow* window = TheMainWindow().GetWindow()) window->SetCapture(false);
  m_captured = false;
}

void CRender::OnMouseMove(int x, int y) { Raise(kMouseMove, "ii", x, y); }

void CRender::OnMouseWheel(int delta, int x, int y) { Raise(kMouseWheel, "iii", delta, x, y); }

// The handler runs before the capture is taken, whereas on release the capture is given up before
// the handler runs, so neither handler is called with a capture taken by its own click.
void CRender::OnMouseLDown(int x, int y) {
  Raise(kMouseLDown, "ii", x, y);
  Capture();
}

void CRender::OnMouseLUp(int x, int y) {
  ReleaseCapture();
  Raise(kMouseLUp, "ii", x, y);
}

void CRender::OnMouseLDbClk(int x, int y) {
  ReleaseCapture();
  Raise(kMouseLDbClk, "ii", x, y);
}

void CRender::OnMouseRDown(int x, int y) {
  Raise(kMouseRDown, "ii", x, y);
  Capture();
}

void CRender::OnMouseRUp(int x, int y) {
  ReleaseCapture();
  Raise(kMouseRUp, "ii", x, y);
}

void CRender::OnMouseRDbClk(int x, int y) {
  ReleaseCapture();
  Raise(kMouseRDbClk, "ii", x, y);
}

void CRender::OnKeyDown(int key) { Raise(kKeyDown, "i", key); }

void CRender::OnKeyUp(int key) { Raise(kKeyUp, "i", key); }

void CRender::OnChar(int character) { Raise(kChar, "i", character); }

// Needs an answer from the script, so it does not go through Raise. In the format, the letters
// before the colon are arguments and the one after it is the result. No script or a script error
// counts as not on the caption, and the error is logged on each call.
bool CRender::OnHitCaption(int x, int y) {
  std::lock_guard<std::recursive_mutex> lock(m_scriptLock);
  if (m_script == nullptr) return false;
  int caption = 0;
  if (const char* error = CallScriptFunc(m_script, "OnHitCaption", "ii:b", x, y, &caption)) {
    KaLog::Error(ka_base::GetEngineLog(), "CRender::OnHitCaption Error: %s\n", error);
    return false;
  }
  return caption != 0;
}

void CRender::OnConfigChanged() { RaiseUnlisted("OnConfigChanged", "CRender::OnConfigChanged"); }

// Built at the first ShowWebWindow, because the native window has to exist by then; without one
// the result is null and the request is dropped. ChangeWebUrl and HideWebWindow test m_web
// directly, so they never create it.
CWebWindows* CRender::WebWindows() {
  if (m_web == nullptr) {
    platform::DesktopWindow* window = TheMainWindow().GetWindow();
    if (window == nullptr) return nullptr;
    m_web = std::make_unique<CWebWindows>(window->NativeWindow());
  }
  return m_web.get();
}

void CRender::ShowWebWindow(const char* name, int x, int y, int width, int height, const char* url,
                            int style) {
  if (CWebWindows* web = WebWindows()) web->ShowWebWindow(name, x, y, width, height, url, style);
}

void CRender::ChangeWebUrl(const char* name, const char* url) {
  if (m_web != nullptr) m_web->ChangeWebUrl(name, url);
}

void CRender::HideWebWindow(const char* name) {
  if (m_web != nullptr) m_web->HideWebWindow(name);
}

// Built on the first call and destroyed at process exit. The destructor does not hand the script
// back to its manager, so Shutdown has to run before then.
CRender& TheRender() {
  static CRender render;
  return render;
}
