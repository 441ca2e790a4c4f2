/*
 * Sends text to standard output through stdio and to standard error by plain write calls. Colours
 * go out as ANSI sequences in the same output stream, so they take effect between the texts
 * written before and after them.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {
void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    // write may take only part of the text, so the loop goes on from there; an error drops the
    // rest.
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Console attributes order their colour bits blue, green, red; ANSI orders them red, green, blue.
int AnsiColour(int bits) { return ((bits & 1) << 2) | (bits & 2) | ((bits & 4) >> 2); }
}  // namespace

bool ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ConsoleWrite(const char* text, size_t length) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
}

void ErrorWrite(const char* text, size_t length) { WriteAll(STDERR_FILENO, text, length); }

void ConsoleSetColour(uint16_t attribute) {
  if (!ConsoleIsTerminal()) return;
  char sequence[32];
  int n;
  if (attribute == 0) {
    n = snprintf(sequence, sizeof sequence, "\033[0m");
  } else {
    // Attribute 0x1C gives foreground 90 + 1 = 91 and background 40 + 4 = 44.
    int fg = (attribute & 8 ? 90 : 30) + AnsiColour(attribute & 7);
    int bg = (attribute & 0x80 ? 100 : 40) + AnsiColour((attribute >> 4) & 7);
    n = snprintf(sequence, sizeof sequence, "\033[%d;%dm", fg, bg);
  }
  ConsoleWrite(sequence, static_cast<size_t>(n));
}

void DebugBreak() { raise(SIGTRAP); }

}  // namespace platform
