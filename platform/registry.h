// The launcher's registry: string values it keeps for itself and for the game between runs (the
// install path, settings), named by a key (a Windows-style path such as
// "SOFTWARE\Corvel\Mekt\Settings\cn_zh") and a value name under it.
//
// They live in one text file of the user's: $KA_REGISTRY_FILE when that is set, else
// "kalvestra/registry" under $XDG_CONFIG_HOME (default ~/.config). The file reads
//   [key]
//   name=value
// with "%", control characters, "]" in keys and "=" and "[" in names written as "%XX" (two hex
// digits), so every text round-trips, line breaks and "=" included.
//
// Contract:
//  - Keys and names are compared ignoring ASCII case; the spelling first written is kept.
//    Texts are bytes (native text): nothing is converted.
//  - A write takes a lock on "<file>.lock", reads the file afresh, changes one value and renames
//    the whole new file into place: readers see the old file or the new, never half of one, and
//    two writers (threads or processes) never lose each other's values.
//  - Lines the reader does not understand are kept as they are by later writes.
//  - Safe from any thread.
#pragma once
#include <string>

namespace platform {

// The file the values live in; empty when neither the variable nor a home folder says where.
std::string RegistryFilePath();

// Reads the value name under key into value; false when the key, the value or the file is
// missing (value is then left alone). A null name is the key's unnamed value (the empty name).
bool ReadRegistryString(const char* key, const char* name, std::string& value);

// Writes the value name under key, creating the key, the file and its folder as needed; false
// when key or value is null or the file cannot be written (the old file then stays as it was).
bool WriteRegistryString(const char* key, const char* name, const char* value);

}  // namespace platform
