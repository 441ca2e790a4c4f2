// CPackErr: where packs and the pack manager report texts meant for whoever watches the program's
// console ("Can't add self!", "Cannot open package [...]"). CPackErrStd, the only sink in the
// system, writes them to standard output, not to the engine log.
//
// Contract:
//  - Report writes the text as it is (the caller adds "\n") and answers the sink, so calls chain.
//  - Safe from any thread as far as standard output is.
#pragma once

class CPackErr {
 public:
  virtual ~CPackErr() = default;
  // Writes text.
  virtual CPackErr& Report(const char* text) = 0;
};

class CPackErrStd : public CPackErr {
 public:
  CPackErr& Report(const char* text) override;
};
