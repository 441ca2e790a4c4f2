// Starting other programs: the launcher hands itself over to a new copy of itself and starts the
// game client. Callers describe the new process the Windows way, as a program file and one
// command-line text; this service splits that text into an argument vector and starts the file
// directly, never through a shell and never searched for along PATH.
//
// Contract:
//  - The command line is split by the Windows rules (SplitCommandLine). Its first word is the
//    program name the child sees as argv[0]; when the text begins with a blank there is no such
//    word, argv[0] is the program file, and every word of the text becomes an argument. So
//    " -copynew" reaches the child as its first argument.
//  - The child inherits no descriptor above 2 (a lock or a socket of the parent stays with the
//    parent), the caller's environment and, unless a directory is given, its current directory.
//  - The caller does not wait. Children that have ended are reaped at the next start and by
//    ReapStartedProcesses, so none is left as a zombie while the parent runs on.
//  - Safe from any thread.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The error numbers a failed start reports, as the messages of the system print them.
enum StartError : int {
  kStartFileNotFound = 2,    // no such program file, or the directory does not exist
  kStartAccessDenied = 5,    // the file is not executable or may not be read
  kStartBadFormat = 193,     // not a program for this machine (not ELF, wrong class or machine, cut short)
  kStartFailed = 1450,       // the system refused for another reason (no memory, no processes left)
};

// Splits a command line into words by the Windows rules: blanks and tabs separate words; double
// quotes group a run that may hold blanks; inside quotes two double quotes give one; 2n
// backslashes before a double quote give n backslashes and the quote toggles quoting, 2n+1 give n
// backslashes and a literal quote; other backslashes stand for themselves. The first word (the
// program name) is read plainly: it runs to the first blank outside quotes, its quotes dropped,
// its backslashes kept. firstWordIsProgram false reads every word by the argument rules.
std::vector<std::string> SplitCommandLine(const char* text, bool firstWordIsProgram);

// True when the file is a program this process could run: an ELF executable or position-
// independent executable of this machine's class, byte order and machine, whose program headers
// and loadable segments lie inside the file (a copy cut short is refused).
bool IsRunnableProgram(const char* program);

// Starts program (a native-text name under the file rules of files.h) with that command line
// (see the contract), in directory (null: the current one). True when the child runs; false with
// a StartError in *error (when error is given).
bool StartProcess(const char* program, const char* commandLine, const char* directory, int* error);

// Starts program with exactly these arguments (arguments[0] is the name the child sees as argv[0];
// an empty list gives it the program file), otherwise as StartProcess.
bool StartProcessWithArguments(const char* program, std::vector<std::string> arguments, const char* directory,
                               int* error);

// Reaps the children started here that have ended; never waits.
void ReapStartedProcesses();

}  // namespace platform
