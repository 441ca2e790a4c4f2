// KaLogImp: the one logger implementation of the engine (see ka_log.h for the contract).
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "ka_log.h"
#include "ka_log_output.h"
#include "ka_str.h"

namespace ka_base {

class KaLogImp : public KaLog {
 public:
  // Level 7, passing messages on to its parent, no parent, no outputs, no children.
  explicit KaLogImp(const char* name);
  // Leaves its parent's tree and releases its outputs and children, unlinking the children.
  ~KaLogImp() override;

  KaLogImp(const KaLogImp&) = delete;
  KaLogImp& operator=(const KaLogImp&) = delete;

  const KaStr& GetName() const override { return m_name; }
  void SetLevel(int level) override { m_level.store(level, std::memory_order_relaxed); }
  SmartPtr<KaLogOutput> FindOutput(const char* name) override;
  bool AddOutput(SmartPtr<KaLogOutput> output) override;
  bool RemoveOutput(const char* name) override;
  void ClearOutputs() override;
  bool HasChild(const char* name) override;
  SmartPtr<KaLog> GetChild(const char* name) override;
  // Besides a child of the same name, refuses an empty pointer, a logger of another kind, one that
  // already has a parent, and this logger or one of its ancestors (a loop in the tree would make
  // every message and level look-up climb forever).
  bool AddChild(SmartPtr<KaLog> child) override;
  bool RemoveChild(const char* name) override;
  void ClearChildren() override;
  void SetToParent(bool toParent) override { m_toParent.store(toParent, std::memory_order_relaxed); }
  bool GetToParent() const override { return m_toParent.load(std::memory_order_relaxed); }
  int GetLevel() const override;
  void Log(int priority, const char* message, const char* file, int line) override;

 private:
  // The record to this logger's outputs, then to those of each ancestor for as long as the loggers
  // on the way pass messages on. Ancestors' locks are not taken: two children of one parent write
  // to the parent's outputs at the same time, and each output keeps its lines whole.
  void WriteRecord(const KaLogRecord& record);
  void WriteOwnOutputs(const KaLogRecord& record);
  bool IsSelfOrAncestor(const KaLogImp* log) const;
  std::vector<SmartPtr<KaLog>>::iterator FindChild(const char* name);

  // Taken with one attempt by Log (a busy logger drops the message) and waited for by the output
  // changes, so that outputs are never changed under a write.
  volatile int32_t m_lock = 0;
  KaStr m_name;
  std::atomic<int> m_level{7};
  std::atomic<bool> m_toParent{true};
  KaLogImp* m_parent = nullptr;  // not owned; the parent owns this logger
  std::vector<SmartPtr<KaLogOutput>> m_outputs;
  std::vector<SmartPtr<KaLog>> m_children;  // all KaLogImp
};

}  // namespace ka_base
