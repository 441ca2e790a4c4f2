// The file system as the engine names it: Windows-style names over the Linux file tree.
//
// Names (every function below takes them so):
//  - "\" and "/" both separate components; on disk they are "/".
//  - A drive letter stands for the root of the tree: "C:\games\a.dat" is "/games/a.dat", "C:" and
//    "C:\" are "/". "C:a.dat" (relative to the drive's current directory) is relative to the
//    process's current directory, the only one there is.
//  - UNC names ("\\server\share\...") name no local file and are refused (FileError::kBadName).
//  - Names are native text; bytes over 0x7F reach the disk as UTF-8 (platform/native_text.h), and
//    names read from the disk come back as native text.
//  - The exact name is tried first. When nothing of that name exists, its components are matched
//    from the left against the entries that exist, without regard to ASCII case; from the first
//    component that matches nothing on, the name is kept as given. So an update that says
//    "data\foo.dat" overwrites "Data/Foo.dat", and a new "data\new.dat" is created in "Data".
//    Of several entries that differ only in case, the first in byte order is taken.
//  - The read-only attribute is the owner write bit: a file without it is not opened for writing,
//    not removed and not replaced by a rename, also when the process may write it anyway.
//  - Share modes are advisory whole-file locks that every open of this layer takes and that no
//    open ever waits for: readers and deny-write writers share the file, a deny-all writer holds it
//    alone. An open that finds the file held against it fails with FileError::kLocked. (Two
//    deny-write writers are not kept apart; programs that do not use this layer are not either.)
//
// Every function is safe from any thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

enum class FileError {
  kNone,
  kNotFound,  // the name, or the directory it lies in, does not exist
  kExists,    // the name exists and the call would not replace it
  kReadOnly,  // the file has the read-only attribute
  kLocked,    // another open holds the file against this one
  kNotEmpty,  // the directory is not empty
  kBadName,   // the name cannot name a local file, or the mode is not one this layer knows
  kOther,     // anything else the system refused (no permission, no space, a directory, ...)
};

enum class FileShare {
  kDenyAll,    // no other open while this one lasts
  kDenyWrite,  // others may read
};

struct FileStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool ownerRead = false;   // the owner read bit
  bool ownerWrite = false;  // the owner write bit; clear = read-only
  int64_t size = 0;
  // Seconds since 1970. Where the file system keeps no creation time, the time of the last
  // change of the file's status stands in for it.
  int64_t creationTime = 0;
  int64_t accessTime = 0;
  int64_t modificationTime = 0;
};

struct DirEntry {
  std::string name;  // native text, without the directory
  bool isDirectory = false;
};

// The disk path that name stands for now (see the naming rules above). False, with path
// untouched, for a refused name.
bool ResolvePath(const char* name, std::string& path);

// Opens a file as a C stream. mode is "r", "w" or "a", followed by any of:
//   "b" or "t"  binary or text; the same on Linux, which translates no line ends;
//   "x"         with "w" or "a": create the file, failing with kExists when it is there;
//   "D"         the file is deleted when the stream closes (its name goes at once, so nobody
//               else opens it meanwhile and nothing is left behind when the process dies).
// Reading shares the file (share is not used). "w" empties the file only once the lock is held,
// so a file that is held elsewhere is left as it was. Directories are not opened. The stream is
// closed with fclose, which also releases the lock; it is not inherited by child processes.
// Null on failure, with the reason in *error when error is given.
std::FILE* OpenFile(const char* name, const char* mode, FileShare share, FileError* error);

// The status of the file or directory the name stands for; false when there is none.
bool GetFileStatus(const char* name, FileStatus& status);

// Sets (writable) or clears the read-only attribute: writable adds the owner read and write bits,
// read-only removes every write bit. Other bits stay.
FileError SetWritable(const char* name, bool writable);

// Deletes a file (never a directory). kNotFound when there is none, kReadOnly for a read-only one.
FileError RemoveFile(const char* name);

// Creates one directory; its parent must exist. kExists when anything of that name is there.
FileError MakeDirectory(const char* name);

// Deletes an empty directory. kNotFound when there is none, kNotEmpty when it holds entries.
FileError RemoveDirectory(const char* name);

// Renames a file or directory. An existing target file is replaced when replace is set (never a
// read-only one: kReadOnly), else the answer is kExists.
FileError RenameFile(const char* from, const char* to, bool replace);

// The entries of one directory that match a find pattern: a name whose last component may hold
// the wildcards "*" (any run of characters) and "?" (one character), matched without regard to
// ASCII case; every other character, "[" included, stands for itself; a pattern ending in ".*"
// also matches the names without a dot ("*.*" matches everything). "." and ".." are never
// listed. A symbolic link is listed as a file whatever it points to, so that a walk that removes
// what it lists removes the link and never what lies behind it. Entries come sorted by byte
// order. False when the directory cannot be read (then entries is empty); no match is no error.
bool ListDirectory(const char* pattern, std::vector<DirEntry>& entries);

// Makes the directory the process's current directory; false when it cannot.
bool SetCurrentDirectory(const char* name);
// The process's current directory as a native-text Linux path ("/home/..."), empty when the
// system cannot tell.
std::string CurrentDirectory();

// The FileError for an errno value of the system, for the services of this layer that work on
// files themselves.
FileError FileErrorFromSystem(int error);

}  // namespace platform
