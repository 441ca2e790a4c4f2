/*
 * Puts two file systems behind one interface and picks the side for each call. Opening, sizing and
 * testing a name ask the disk's IsFile first, so a loose file hides a packed entry of the same
 * name. Writers and removals go to the disk and reach the packs only when it answers null or
 * false, while attributes, times, copies and directory changes never reach them. No result is
 * remembered between calls, so a file that appears on disk or leaves it changes the answer of the
 * next call.
 */
#include "ka_pack_and_ansi_manager.h"

using ka_base::KaArchive;
using ka_base::KaList;
using ka_base::KaStr;

// Neither pointer may be null: they are stored as given and the forwarding methods use them
// untested.
CKaPackAndAnsiManager::CKaPackAndAnsiManager(KaFile* packs, KaFile* disk) : m_packs(packs), m_disk(disk) {}

CKaPackAndAnsiManager::~CKaPackAndAnsiManager() {
  // After an explicit Shutdown the packs get the call a second time here. m_disk is not touched,
  // so this destructor makes no demand on its state.
  m_packs->Shutdown();
  delete m_packs;
}

KaArchive* CKaPackAndAnsiManager::OpenText(const char* name, uint32_t flags, ka_base::KaEncoding* defaultEncoding) {
  // The qualified call runs the base implementation on this object, so any virtual method it calls
  // is the override here and not that of one side.
  return KaFile::OpenText(name, flags, defaultEncoding);
}

KaArchive* CKaPackAndAnsiManager::OpenWrite(int32_t reserved1, const char* name, uint32_t flags, int32_t reserved2) {
  KaArchive* archive = m_disk->OpenWrite(reserved1, name, flags, reserved2);
  return archive != nullptr ? archive : m_packs->OpenWrite(reserved1, name, flags, reserved2);
}

int32_t CKaPackAndAnsiManager::GetFileSize(const char* name) {
  // IsFile decides, not the size, because 0 is also the size of an empty file: an empty disk file
  // answers 0 and does not fall through to a packed entry.
  if (m_disk->IsFile(name)) return m_disk->GetFileSize(name);
  if (m_packs->IsFile(name)) return m_packs->GetFileSize(name);
  return 0;
}

bool CKaPackAndAnsiManager::SetAttributes(const char* name, int32_t attributes) {
  return m_disk->SetAttributes(name, attributes);
}

int32_t CKaPackAndAnsiManager::GetAttributes(const char* name) { return m_disk->GetAttributes(name); }

bool CKaPackAndAnsiManager::IsFile(const char* path) { return m_disk->IsFile(path) || m_packs->IsFile(path); }

bool CKaPackAndAnsiManager::Remove(const char* name, bool mustExist, bool makeWritable) {
  // The packs are not asked once the disk answers true, so a packed entry of the same name stays
  // and is what IsFile and OpenRead find next.
  return m_disk->Remove(name, mustExist, makeWritable) || m_packs->Remove(name, mustExist, makeWritable);
}

bool CKaPackAndAnsiManager::Copy(int32_t reserved1, const char* destination, const char* source, bool overwrite,
                                 bool makeWritable, int32_t reserved2, const CopyProgress& progress) {
  // Both names are resolved by the disk alone, so a true IsFile does not promise that a name can
  // be copied: it may be a packed entry.
  return m_disk->Copy(reserved1, destination, source, overwrite, makeWritable, reserved2, progress);
}

bool CKaPackAndAnsiManager::Move(int32_t reserved1, const char* destination, const char* source, bool overwrite,
                                 bool makeWritable, int32_t reserved2) {
  return m_disk->Move(reserved1, destination, source, overwrite, makeWritable, reserved2);
}

int64_t CKaPackAndAnsiManager::GetCreationTime(const char* name) { return m_disk->GetCreationTime(name); }
bool CKaPackAndAnsiManager::SetCreationTime(const char* name, int64_t time) {
  return m_disk->SetCreationTime(name, time);
}
int64_t CKaPackAndAnsiManager::GetAccessTime(const char* name) { return m_disk->GetAccessTime(name); }
bool CKaPackAndAnsiManager::SetAccessTime(const char* name, int64_t time) { return m_disk->SetAccessTime(name, time); }
int64_t CKaPackAndAnsiManager::GetModificationTime(const char* name) { return m_disk->GetModificationTime(name); }
bool CKaPackAndAnsiManager::SetModificationTime(const char* name, int64_t time) {
  return m_disk->SetModificationTime(name, time);
}

bool CKaPackAndAnsiManager::MakeDir(const char* path, bool bTree) { return m_disk->MakeDir(path, bTree); }

bool CKaPackAndAnsiManager::RemoveDir(const char* path, bool mustExist, bool bTree) {
  return m_disk->RemoveDir(path, mustExist, bTree);
}

KaList<KaStr> CKaPackAndAnsiManager::ListDir(const char* pattern, bool files, bool directories) {
  KaList<KaStr> list = m_disk->ListDir(pattern, files, directories);
  KaList<KaStr> packed = m_packs->ListDir(pattern, files, directories);
  // Disk names a, b and packed names b, c give a, b, b, c.
  for (int i = 0; i < packed.Num(); ++i) list.Add(packed[i]);
  return list;
}

bool CKaPackAndAnsiManager::SetCurrentDir(const char* path) { return m_disk->SetCurrentDir(path); }

KaStr CKaPackAndAnsiManager::GetCurrentDir() { return m_disk->GetCurrentDir(); }

void CKaPackAndAnsiManager::Startup() {
  m_disk->Startup();
  m_packs->Startup();
}

void CKaPackAndAnsiManager::Shutdown() {
  // The reverse of Startup, so the disk is started for the whole time that the packs are.
  m_packs->Shutdown();
  m_disk->Shutdown();
}

// The choice is made once: when the disk holds the file but cannot open it, the caller gets the
// disk's null and not the packed entry.
KaArchive* CKaPackAndAnsiManager::OpenRead(const char* name, uint32_t flags) {
  // The side's own OpenRead, not its OpenArchive: this file system's OpenArchive already counts
  // the archive and reads a text's byte-order mark, and doing either twice would leave
  // "opening_files" one too high and let the default encoding override the mark.
  return m_disk->IsFile(name) ? m_disk->OpenRead(name, flags) : m_packs->OpenRead(name, flags);
}
