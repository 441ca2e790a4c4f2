// Token expansion in texts the engine loads: "$L:name$" localisation tokens in XML and table
// files, and date tokens in log file names.
#pragma once

#include "ka_str.h"

namespace ka_base {

// Answers the localized text of a key, or null when the key is unknown.
using KaLocalizeLookup = const char* (*)(const char* key);

// Longest prefix ExpandLocalizedTokens accepts.
constexpr int kLocalizePrefixMax = 20;
// Longest token name.
constexpr int kLocalizeNameMax = 200;

// Copies text, replacing each "$L:name$" by lookup(key), where key is name, or prefix + "_" +
// name when a prefix is given. A name is made of ASCII letters, digits, "_" and "-", is at most
// 200 characters long and must be closed by "$".
//
// Callers call it twice: with a null output to learn the length, then with a buffer of
// outputSize >= length + 1 bytes. Answers the length of the result (without the terminator), or
// -1 when there is no lookup, the prefix is longer than 20 characters, a token is malformed, a
// key is unknown, or (with an output) the result and its terminator do not fit in outputSize
// bytes; the output's content is then unspecified but nothing is written beyond outputSize.
int ExpandLocalizedTokens(const char* text, char* output, int outputSize, KaLocalizeLookup lookup,
                          const char* prefix);

// The text with its date tokens replaced from the base's frame time in local time:
// "[Y]" year - 2000 ("%02d"), "[M]" year and month, "[D]" year, month and day, "[m]" month,
// "[d]" day, "[T]" hour, minute and second (two digits each). Tokens are case-sensitive.
KaStr ExpandTimeTokens(const char* text);

}  // namespace ka_base
