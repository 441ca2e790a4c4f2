// The process's native text at the boundary to Linux, which wants UTF-8.
//
// The engine keeps its text in one native character set (GBK until the skin configures another
// code page). Where that text leaves the process towards something that reads UTF-8 (file names
// on disk, window titles), it is converted here, and back where it comes in.
//
// Contract:
//  - Text made only of bytes below 0x80 is the same in both forms and is passed through as is.
//  - Text that does not convert (bytes that are not valid in the source character set, or a
//    character the target cannot hold) is passed through unchanged, so that every name still
//    names something and a name read from disk and handed back finds the same file.
//  - Safe from any thread; each conversion opens its own converter.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Sets the native character set by its iconv name ("GBK", "CP949", ...). False, and nothing
// changes, when the C library cannot convert between it and UTF-8. Meant for start-up, before
// files are opened: names converted under the old set do not follow.
bool SetNativeCharset(const char* name);
// The native character set's iconv name.
std::string NativeCharset();

// Native text to UTF-8 (see the contract for text that does not convert).
std::string NativeToUtf8(std::string_view text);
// UTF-8 to native text (see the contract for text that does not convert).
std::string Utf8ToNative(std::string_view text);

}  // namespace platform
