// Comparison and conversion functions on terminated byte texts, used by the configuration,
// the readers and the loggers. Texts are bytes: case folding touches A-Z only, so multi-byte
// native text (GBK) compares byte for byte.
#pragma once

namespace ka_base {

// Byte comparison (bytes as unsigned): -1, 0 or 1.
int kaStrCmp(const char* a, const char* b);
// kaStrCmp over at most n bytes; asserts n >= 0.
int kaStrNCmp(const char* a, const char* b, int n);
// Comparison with A-Z folded to a-z: -1, 0 or 1.
int kaStrICmp(const char* a, const char* b);
// kaStrICmp over at most n bytes; asserts n >= 0.
int kaStrNICmp(const char* a, const char* b, int n);

// Skips the first two characters (the "0x") and reads hex digits to the end. Any other
// character makes the whole result 0, as does a text shorter than two characters. Digits beyond
// the eighth shift the first ones out.
int kaHexToInt(const char* text);

// Reads a number or a switch word:
//  - a text starting exactly with "0x": kaHexToInt;
//  - starting with a digit or "-": decimal as atol reads it (so "0X10" is 0), clamped to int;
//  - starting, case-insensitively, with "true" or "on": 1; with "false" or "off": 0.
// Only the keyword's length is compared, so "onion" reads as 1 and "offset" as 0; configuration
// files in use rely on nothing stricter. Anything else (and null) answers false, out unchanged.
bool kaTextToInt(const char* text, int& out);

// "true"/"on" prefixes: true; "false"/"off": false; else a number through kaTextToInt, true when
// it is not 0. Answers false (out unchanged) when the text is none of these.
bool kaTextToBool(const char* text, bool& out);

// "true" or "false".
const char* kaBoolToText(bool value);

// The conversions below answer a text of the calling thread that the next call of the same
// function on that thread overwrites (each function has its own 40-byte text).
// "%d", or "0x%X" when hex.
const char* kaIntToText(int value, bool hex);
// "%u", or "0x%X" when hex.
const char* kaUIntToText(unsigned value, bool hex);
// "%f"; a value whose text would not fit is cut to 39 characters.
const char* kaFloatToText(float value);
// "%d".
const char* IntToString(int value);

}  // namespace ka_base
