// The container base: owning the stream, and the error sink packs report to.
#include "pack.h"

#include <cstdio>

#include "pack_err.h"

CPack::~CPack() { delete m_packFile; }

const std::string& CPack::GetName() {
  static const std::string none;
  return m_packFile != nullptr ? m_packFile->GetName() : none;
}

bool CPack::AttachFile(CPackFile* stream, const CCompressList* methods) {
  m_packFile = stream;
  m_methods = methods;
  OnAttach();
  return true;
}

CPackErr& CPackErrStd::Report(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  return *this;
}
