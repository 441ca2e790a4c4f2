// The script API's functions for messages, localized texts, other programs, web addresses and
// the registry, as the skin calls them (the window registers them into the script). They need no
// window: boxes are the desktop's own, and error boxes go to the window's request queue.
//
// Contract:
//  - UI thread only (they run inside calls into the script). Texts are native text.
//  - Null arguments are the script's absent ones: nothing breaks, the answer is false, "" or 0.
//  - Programs start with an argument vector, never through a shell, and each start is logged on
//    the engine log; a document or web address goes to the desktop's opener.
#pragma once
#include <cstdint>

// Room of the command-line buffer of ExecEx: a longer line (1,024 characters or more) is refused.
inline constexpr int kExecCommandLineRoom = 1024;
// Room of GetRegString's answer: a value that does not fit with its terminator reads as "".
inline constexpr int kRegStringRoom = 1024;

// The localized text of key (the key itself when the table has none; "" for no key).
const char* Lan(const char* key);

// Starts program with the command line (split by the Windows rules; its first word is the name
// the program sees as its own) in directory (null or "": the current one). A null or empty
// program is the command line's first word. True when it runs; otherwise an error box
// "CreateProcess '<program>' failed (<number>).\n" is queued and the answer is false.
bool ExecEx(const char* program, const char* commandLine, const char* directory);

// Opens file the desktop's way with verb (null, "" or "open"; "explore" for folders): a program
// starts with parameters (split by the Windows rules) as its arguments; an http or https address
// or an existing document or folder goes to the opener. show is not used here (the desktop places
// the windows). True when something was started.
bool ShellExecute(const char* verb, const char* file, const char* parameters, const char* directory, int32_t show);

// ShellExecute("open", url) for an address; a null address does nothing. True when started.
bool OpenUrl(const char* url, int32_t show);

// The string value name under key of the registry; "" when there is none or it does not fit.
// The answer stays valid until the next call.
const char* GetRegString(const char* key, const char* name);
// Writes the string value; true when it was really written.
bool SetRegString(const char* key, const char* name, const char* data);
// The registry key of the install path: "SOFTWARE\Corvel\Mekt\Settings\" followed by the
// localized texts of "local" and "language" joined by "_".
const char* InstallPathKey();
// Writes the current directory as "InstallPath" under InstallPathKey; when the directory cannot
// be read, a box "msg_dir_wrong" says so and the answer is false.
bool WriteInstallPathToReg();

// Shows message with an OK box, or a Yes/No question; true only when Yes was pressed.
bool ShowMessage(const char* caption, const char* message, bool question);
// Shows a box of the given type (the Windows box-type bits: buttons in the low four bits, the
// icon in the next four) and answers the button (1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No).
int32_t ShowErrorMsg(const char* message, const char* caption, int32_t type);
// Queues an error box for the window (texts cut to 1,023 bytes at a character boundary): kind 0
// with the information icon, any other kind with the previous request's type; a negative kind
// ends the message loop after the box. Dropped when there is no window.
void PostErrorMsg(const char* message, const char* caption, int32_t kind);
