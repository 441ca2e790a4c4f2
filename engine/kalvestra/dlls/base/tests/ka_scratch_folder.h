// A fresh temporary folder that is the current directory while the object lives, for tests of code
// that writes its diagnostic files into the current directory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ka_test_file_text.h"

namespace ka_base {

class KaScratchFolder {
 public:
  KaScratchFolder() : m_previous(std::filesystem::current_path()) {
    // Named after the test and the folder it runs from, so that the same test running at the same
    // time from two build folders does not share it.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    m_folder = std::filesystem::temp_directory_path() /
               (std::string("ka_") + test->test_suite_name() + "_" + test->name() + "_" +
                std::to_string(std::hash<std::filesystem::path>()(m_previous)));
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    std::filesystem::current_path(m_folder);
  }
  ~KaScratchFolder() {
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_folder);
  }
  KaScratchFolder(const KaScratchFolder&) = delete;
  KaScratchFolder& operator=(const KaScratchFolder&) = delete;

  // The whole text of a file in the folder; empty when it does not exist.
  static std::string Read(const char* name) { return ReadWholeFile(name); }

 private:
  std::filesystem::path m_previous;
  std::filesystem::path m_folder;
};

}  // namespace ka_base
