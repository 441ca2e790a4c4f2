// Names of files and packs that arrive from the update servers. Such a name may only name
// something inside the game folder: a relative path without a root, a drive, a ".." component,
// an empty component or a control character. Everything the update writes is checked here
// first; a refused name is logged by the caller and nothing is written for it.
#pragma once
#include <string>

// True when name (components separated by "\" or "/") stays inside the game folder.
bool IsSafeServerPath(const std::string& name);
