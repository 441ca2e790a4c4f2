// A running base for the object, event and broadcast tests: each test starts the base from a
// configuration without sections of its own (so the event system, the broadcaster and the class
// tables are up, and nothing is logged anywhere but here) and captures what the library writes
// to the "Base" logger.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_log.h"
#include "ka_log_recording_output.h"
#include "ka_memory_archive.h"

namespace ka_base {

class RuntimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kaBaseInit("+[script]\n", nullptr, 0)) << kaGetLastBaseError();
    ASSERT_NE(kaGetBaseLog(), nullptr);
    m_output = new RecordingOutput("capture");
    kaGetBaseLog()->AddOutput(SmartPtr<KaLogOutput>(m_output));
  }
  void TearDown() override { kaBaseRelease(); }

  std::vector<std::string>& Lines() { return m_output->lines; }
  int Count(const std::string& line) const {
    int count = 0;
    for (const std::string& logged : m_output->lines) count += logged == line ? 1 : 0;
    return count;
  }

 private:
  RecordingOutput* m_output = nullptr;  // owned by the "Base" logger
};

// A loading archive over bytes the test keeps.
class BytesArchive : public KaMemoryArchive {
 public:
  explicit BytesArchive(const std::string& bytes) : m_bytes(bytes) {
    dataStart = cursor = reinterpret_cast<uint8_t*>(m_bytes.data());
    length = capacity = static_cast<int32_t>(m_bytes.size());
  }
  ~BytesArchive() override { dataStart = cursor = nullptr; }

 private:
  std::string m_bytes;
};

}  // namespace ka_base
