// KaLogOutputConsole: log lines on the process's standard output.
#pragma once
#include <cstdint>

#include "ka_log_output.h"

namespace ka_base {

class KaLogOutputConsole : public KaLogOutput {
 public:
  // colour is a console text attribute (see platform/console.h); 0 leaves the colour as it is.
  // Colour is only used when standard output is a terminal at construction; otherwise the lines
  // go out as plain text, so that redirected output holds no escape sequences.
  KaLogOutputConsole(const char* name, uint16_t colour);

 protected:
  void WriteRecord(const KaLogRecord& record) override;

 private:
  bool m_terminal;
  uint16_t m_colour;
};

}  // namespace ka_base
