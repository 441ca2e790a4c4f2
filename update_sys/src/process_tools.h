// Two process helpers of the start-up: removing a file that may be read-only, and starting a
// program without waiting for it.
#pragma once

// Deletes the file, clearing its read-only attribute when that is what keeps it. True when the
// file is gone or never existed. Otherwise a box says why ("msg_disk_full" when the current
// folder cannot be written, else "msg_delete_file_false" followed by the path) and the answer is
// false.
bool ForceDeleteFile(const char* path);

// Starts the program with that argument text (cut at 1,023 characters; a text that begins with a
// blank passes every word to the program as an argument), without waiting. True when it runs;
// otherwise "CreateProcess failed (%d).\n" with the system's error number goes to the standard
// output and the answer is false.
bool StartProcess(const char* program, const char* argumentText);
