/*
 * Keeps named settings on two structures: an intrusive list that each constructor joins, and a
 * name-keyed registry that takes the list over at start-up. A text setting goes from the
 * registry's lookup through its privilege test to the variable's typed setter, which clamps,
 * stores and then announces. The list and the live-registry pointer are process-wide and unlocked;
 * atomic access covers the integer values alone. Destruction can run in either order, because
 * variable and registry each clear the other's link.
 */
#include "ka_var.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "ka_base.h"
#include "ka_event.h"
#include "ka_event_broadcast.h"
#include "ka_split.h"

namespace ka_base {

namespace {

// Every declared variable, the latest first. Constant-initialised, so declarations in other files'
// static initialisers find it ready.
KaVar* s_declared = nullptr;
// The registry that took the declared variables; it takes later declarations at once.
KaVarMgr* s_liveRegistry = nullptr;

// Views a plain int32_t as an atomic for one operation. Loads, stores and Add must all go through
// it, since a plain access alongside them would be a data race.
std::atomic_ref<int32_t> IntWord(void* value) {
  return std::atomic_ref<int32_t>(*static_cast<int32_t*>(value));
}

// The text's decimal integer by the atoi rules, held within the int32 range.
int32_t TextToInt(const char* text) {
  // Parsing in the wider type lets the checks below see the excess: "3000000000" becomes
  // 2147483647, "12abc" gives 12 and text without digits gives 0.
  long long value = std::strtoll(text, nullptr, 10);
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// Only the start of the text is compared, so "falsehood" is false. Other words count as the number
// 0: "yes" is false, "2" is true.
bool TextToBool(const char* text) {
  if (kaStrNICmp(text, "true", 4) == 0) return true;
  if (kaStrNICmp(text, "false", 5) == 0) return false;
  return TextToInt(text) != 0;
}

// value held within minimum..maximum; a value that compares neither below nor above (a NaN) is
// kept as it is.
template <typename T>
T Clamped(T value, T minimum, T maximum) {
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return value;
}

}  // namespace

KaVar::KaVar(const char* name, uint32_t flags, void* value, uint32_t objectOffset)
    : m_name(name), m_flags(flags), m_value(value) {
  if ((m_flags & kPerObject) != 0) m_word = static_cast<int32_t>(objectOffset);
  Declare();
}

KaVar::KaVar(const char* name, uint32_t flags, int32_t* value, int32_t minimum, int32_t maximum)
    : m_name(name), m_flags((flags & ~kTypeMask) | kInt), m_value(value) {
  SetRange(minimum, maximum);
  Declare();
}

KaVar::KaVar(const char* name, uint32_t flags, float* value, float minimum, float maximum)
    : m_name(name), m_flags((flags & ~kTypeMask) | kFloat), m_value(value) {
  SetRange(minimum, maximum);
  Declare();
}

KaVar::~KaVar() {
  // Remove erases by name, so the name's characters must still be alive here.
  if (m_registry != nullptr) m_registry->Remove(this);
  // Walking the links rather than the records lets the head be unlinked like any other element.
  for (KaVar** link = &s_declared; *link != nullptr; link = &(*link)->m_nextDeclared) {
    if (*link == this) {
      *link = m_nextDeclared;
      break;
    }
  }
}

void KaVar::SetRange(int32_t minimum, int32_t maximum) {
  m_intMin = minimum;
  m_intMax = maximum;
}

void KaVar::SetRange(float minimum, float maximum) {
  m_floatMin = minimum;
  m_floatMax = maximum;
}

void KaVar::Declare() {
  // Flags of just kInt become 0x89000002, privilege 9. Privilege(0) leaves bit 31 set, so it
  // passes this test and stays 0.
  if ((m_flags & kPrivilegeBits) == 0) m_flags |= Privilege(kDefaultPrivilege);
  m_nextDeclared = s_declared;
  s_declared = this;
  // The result is ignored: a variable whose name is taken stays declared, works through its own
  // setters and is in no registry.
  if (s_liveRegistry != nullptr) s_liveRegistry->Add(this);
}

bool KaVar::GetBool() const {
  if (Type() != kBool || IsPerObject()) return false;
  return *static_cast<const bool*>(m_value);
}

int32_t KaVar::GetInt() const {
  if (Type() != kInt || IsPerObject()) return 0;
  return IntWord(m_value).load(std::memory_order_relaxed);
}

float KaVar::GetFloat() const {
  if (Type() != kFloat || IsPerObject()) return 0.0f;
  return *static_cast<const float*>(m_value);
}

const char* KaVar::GetText() const {
  if (Type() != kText || IsPerObject()) return "";
  return static_cast<const KaStr*>(m_value)->c_str();
}

void KaVar::SetBool(bool value) {
  if (Type() != kBool || IsPerObject()) return;
  *static_cast<bool*>(m_value) = value;
  Announce();
}

void KaVar::SetInt(int32_t value) {
  if (Type() != kInt || IsPerObject()) return;
  if ((m_flags & kClamp) != 0) value = Clamped(value, m_intMin, m_intMax);
  IntWord(m_value).store(value, std::memory_order_relaxed);
  Announce();
}

void KaVar::SetFloat(float value) {
  if (Type() != kFloat || IsPerObject()) return;
  if ((m_flags & kClamp) != 0) value = Clamped(value, m_floatMin, m_floatMax);
  *static_cast<float*>(m_value) = value;
  Announce();
}

void KaVar::SetText(const char* value) {
  if (Type() != kText || IsPerObject()) return;
  *static_cast<KaStr*>(m_value) = value != nullptr ? value : "";
  Announce();
}

bool KaVar::SetFromText(const char* text) {
  if (IsPerObject()) return false;
  // Null acts as empty text, which sets false, 0, 0.0 or "" according to the type.
  if (text == nullptr) text = "";
  switch (Type()) {
    case kBool:
      SetBool(TextToBool(text));
      return true;
    case kInt:
      SetInt(TextToInt(text));
      return true;
    case kFloat:
      SetFloat(static_cast<float>(std::strtod(text, nullptr)));
      return true;
    case kText:
      SetText(text);
      return true;
    default:
      return false;
  }
}

void KaVar::Announce() {
  if ((m_flags & kAnnounce) == 0) return;
  // Outside the base's run there is nobody to tell, and the broadcast refuses sends before the
  // event system has started; a setting made then (say, by a static initialiser) is simply kept.
  if (!kaEventIsStarted()) return;
  KaEventBroadcast* broadcast = kaGetBase()->GetEventBroadcast();
  // Sent after the value is stored, so a receiver that follows the pointer reads the new value.
  if (broadcast != nullptr) SendEventWithArg(broadcast, &g_evVarModified, KaArg::Pointer(this));
}

// The value pointer aims into the record itself, which stays valid because records cannot be
// copied.
KaVar::KaVar(const char* name, uint32_t flags, InlineInt value, int32_t minimum, int32_t maximum)
    : m_word(value.initial), m_name(name), m_flags((flags & ~kTypeMask) | kInt), m_value(&m_word) {
  SetRange(minimum, maximum);
  Declare();
}

// The range alone decides clamping: a maximum below the minimum means "no range".
KaStaticVar::KaStaticVar(const char* name, uint32_t flags, int32_t initial, int32_t minimum, int32_t maximum)
    : KaVar(name, (flags & ~kClamp) | (maximum >= minimum ? kClamp : 0), InlineInt{initial}, minimum,
            maximum) {}

// The sum wraps around at the int32 limits.
void KaStaticVar::Add(int32_t delta) { IntWord(&m_word).fetch_add(delta, std::memory_order_relaxed); }

KaVarMgr::~KaVarMgr() {
  // Without this, a variable destroyed later would call Remove on a registry that is gone.
  for (auto& entry : m_vars) entry.second->m_registry = nullptr;
  if (s_liveRegistry == this) s_liveRegistry = nullptr;
}

void KaVarMgr::RegisterStatics() {
  if (s_liveRegistry == this) return;
  // Variables already held by another registry are refused by Add and stay where they are.
  for (KaVar* var = s_declared; var != nullptr; var = var->m_nextDeclared) Add(var);
  s_liveRegistry = this;
}

bool KaVarMgr::Add(KaVar* var) {
  if (var == nullptr || var->IsPerObject() || var->m_registry != nullptr) return false;
  if (!m_vars.emplace(var->m_name, var).second) return false;
  var->m_registry = this;
  return true;
}

void KaVarMgr::Remove(KaVar* var) {
  // A variable that lost its name to another has no registry, so it returns here; erasing by name
  // would drop the winner.
  if (var == nullptr || var->m_registry != this) return;
  m_vars.erase(var->m_name);
  var->m_registry = nullptr;
}

KaVar* KaVarMgr::Find(const char* name, int privilege, KaObject** object) const {
  if (object != nullptr) *object = nullptr;
  if (name == nullptr) return nullptr;
  // "object.variable" would name a variable of an object; the registry holds none of those.
  KaList<KaStr> parts;
  if (SplitString(name, ".", parts, false) != 1 || parts[0].IsEmpty()) return nullptr;
  auto it = m_vars.find(parts[0].c_str());
  // Too low a privilege looks the same as an unknown name: a variable at 9 is not found with
  // privilege 3.
  if (it == m_vars.end() || it->second->Privilege() > privilege) return nullptr;
  return it->second;
}

bool KaVarMgr::SetFromText(const char* name, const char* text, int privilege) {
  KaVar* var = Find(name, privilege);
  return var != nullptr && var->SetFromText(text);
}

KaVar* KaVarMgr::Given(Map::iterator it) {
  if (it == m_vars.end()) return nullptr;
  // Copies the name, so the walk survives the destruction of the variable just given.
  m_walked = it->first;
  return it->second;
}

KaVar* KaVarMgr::First() { return Given(m_vars.begin()); }

// Searches for the first name strictly after the copy: if "a" was given, then removed, and "b"
// added, "b" comes next.
KaVar* KaVarMgr::Next() { return Given(m_vars.upper_bound(m_walked.c_str())); }

}  // namespace ka_base
