/*
 * Borrows the installed file system or starts its own, and m_own decides teardown.
 */
#include "ka_file_system_ref.h"

#include "ka_file.h"

namespace ka_base {

KaFileSystemRef::KaFileSystemRef() : m_fileSystem(kaGetBaseFileSystem()), m_own(false) {
  if (m_fileSystem != nullptr) return;
  m_fileSystem = kaCreateFileSystem();
  // Stays false when creation fails, so the destructor never touches the null pointer.
  m_own = m_fileSystem != nullptr;
  if (m_own) m_fileSystem->Startup();
}

KaFileSystemRef::~KaFileSystemRef() {
  if (!m_own) return;
  m_fileSystem->Shutdown();
  delete m_fileSystem;
}

}  // namespace ka_base
