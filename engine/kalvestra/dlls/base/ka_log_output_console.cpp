#include "ka_log_output_console.h"

#include "platform/console.h"

namespace ka_base {

KaLogOutputConsole::KaLogOutputConsole(const char* name, uint16_t colour)
    : KaLogOutput(name), m_terminal(platform::ConsoleIsTerminal()), m_colour(colour) {}

void KaLogOutputConsole::WriteRecord(const KaLogRecord& record) {
  char line[kLineSize];
  int length = FormatRecord(record, line, sizeof line);
  const bool coloured = m_terminal && m_colour != 0;
  if (coloured) platform::ConsoleSetColour(m_colour);
  platform::ConsoleWrite(line, static_cast<size_t>(length));
  // Back to the terminal's default, so that text written after the line keeps its own colour.
  if (coloured) platform::ConsoleSetColour(0);
}

}  // namespace ka_base
