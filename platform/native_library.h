// Native shared libraries loaded at run time by name, and the addresses of the functions they
// export: what scripts use to call into native modules.
#pragma once

namespace platform {

// Loads the shared library of that name (a path, or a name the system's library search finds)
// and answers its handle; null when it cannot be loaded or the name is null. A library loaded
// twice is the same handle (counted: each load wants its own unload).
void* LoadNativeLibrary(const char* name);

// The address of the exported symbol of that name in the library, or null. A null handle or
// name finds nothing (it never searches the whole process).
void* FindNativeSymbol(void* library, const char* name);

// Gives up one load of the library; it goes once every load is given up. Null does nothing.
void UnloadNativeLibrary(void* library);

}  // namespace platform
