// The process's text console: standard output, with colour only when it is a terminal.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Whether standard output is a terminal (the program runs as a console program).
bool ConsoleIsTerminal();

// Writes bytes to standard output as they are.
void ConsoleWrite(const char* text, size_t length);

// Writes bytes to standard error as they are, unbuffered.
void ErrorWrite(const char* text, size_t length);

// Sets the text colour of later console output from a console text attribute:
// bits 0-2 foreground blue/green/red, bit 3 bright, bits 4-6 background blue/green/red,
// bit 7 bright background. 0 resets to the terminal's default. Nothing happens when
// standard output is not a terminal.
void ConsoleSetColour(uint16_t attribute);

// Stops the program in an attached debugger (or ends it with a trap signal when none is attached).
void DebugBreak();

}  // namespace platform
