// Path texts as the engine writes them: Windows names with drive letters, "\" or "/" between
// components, and file names with extensions. These functions only look at the text; none of
// them asks the disk.
#pragma once

#include "ka_str.h"

namespace ka_base {

// Whether path names only a root: the empty (or null) path, a drive alone ("C:"), "\" or "/", "\\" (or
// "//"), a UNC server ("\\server") or a UNC share ("\\server\share"). "C:\" is a directory of
// the drive, not a root.
bool IsPathRoot(const char* path);

// Splits szPath (asserted not null) into its parts, each copied into its buffer cut to the
// buffer's size (terminator included). A null buffer or a size of 0 skips that part.
//  - drive: "X:" when the second character is ':', else empty;
//  - directory: what follows, up to and including the last "\" or "/";
//  - name and extension: the rest, split at its last '.' (the extension without the dot).
// A path that ends in a separator is all drive and directory.
void SplitPath(const char* szPath, char* drive, int driveSize, char* directory, int directorySize, char* name,
               int nameSize, char* extension, int extensionSize);

// Writes drive, directory (with a "\" added when it is not empty and does not end in "\" or
// "/"), name, and "." with the extension when the extension is not empty, into path (asserted
// not null), cut to size - 1 characters and terminated. Null parts are empty.
void MakePath(char* path, int size, const char* drive, const char* directory, const char* name,
              const char* extension);

// The extension of path's file name, without the dot; "" when there is none or path ends in a
// separator. The answer lives in a 20-byte text of the calling thread that the next call on that
// thread overwrites; a longer extension is cut to its first 19 characters.
const char* GetPathExtension(const char* path);

// Whether name can safely name a file inside a folder when it comes from outside the program (a
// server's file list, an archive entry): a relative path of one or more components separated by
// "\" or "/", with no root, no drive, no ".." component, no empty component (so neither a leading,
// trailing nor doubled separator) and no control character (below 0x20, or 0x7F). Null and the
// empty text are not safe.
bool kaIsSafeRelativePath(const char* name);

// A path split into its four parts, each in lower case (ASCII), as lookups by file kind and
// name want them.
class KaPathParts {
 public:
  // Parts are kept up to this many characters; longer ones are cut.
  static constexpr int kDriveLength = 2;
  static constexpr int kPartLength = 255;

  explicit KaPathParts(const char* path);

  const char* GetDrive() const { return m_drive; }
  const char* GetExtension() const { return m_extension; }
  // The name and extension joined with a '.'; the name alone when there is no extension.
  KaStr GetFileName() const;
  // The drive and the directory.
  KaStr GetDirectory() const;

 private:
  char m_drive[kDriveLength + 1];
  char m_directory[kPartLength + 1];
  char m_name[kPartLength + 1];
  char m_extension[kPartLength + 1];
};

}  // namespace ka_base
