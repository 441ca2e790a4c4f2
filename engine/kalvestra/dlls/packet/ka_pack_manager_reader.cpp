/*
 * Passes archive calls on to an owned entry view and reports the bytes read to the base file
 * system when there is one.
 */
#include "ka_pack_manager_reader.h"

#include "ka_file.h"

CUnpackFileReader::CUnpackFileReader(CUnpackFile* view) : KaArchive(kLoading, nullptr), m_view(view) {}

CUnpackFileReader::~CUnpackFileReader() { delete m_view; }

int32_t CUnpackFileReader::Serialize(void* buffer, int32_t length) {
  if (length <= 0 || m_view == nullptr) return 0;
  int32_t count = m_view->Read(length, buffer);
  if (ka_base::KaFile* fileSystem = ka_base::kaGetBaseFileSystem()) fileSystem->AddBytesRead(count);
  return count;
}

void CUnpackFileReader::Seek(int32_t offset, int32_t origin) {
  if (m_view != nullptr && origin >= 0 && origin <= 2) m_view->Seek(offset, origin);
}

void CUnpackFileReader::Flush() {}

bool CUnpackFileReader::Close() {
  delete m_view;
  // Clearing the pointer keeps the destructor from deleting the view a second time and sends later
  // calls down their closed paths, such as Serialize returning 0.
  m_view = nullptr;
  return !HasError();
}

int32_t CUnpackFileReader::Tell() const { return m_view == nullptr ? -1 : static_cast<int32_t>(m_view->Tell()); }

int32_t CUnpackFileReader::GetLength() const {
  return m_view == nullptr ? -1 : static_cast<int32_t>(m_view->GetSize());
}
