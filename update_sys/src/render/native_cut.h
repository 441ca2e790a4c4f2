// Cutting native text to a byte limit without splitting a character. Texts from the skin script
// (image names, texts to draw, font faces, the version text) are native text, multi-byte in
// GBK and the other code pages, and each is kept in a field of fixed room.
//
// Contract:
//  - Characters are told apart with the native encoding: the default encoding once the skin set
//    a code page, GBK before (the process's start-up native text). Without an encoding manager
//    the text is cut at the byte limit.
//  - A malformed sequence counts as one byte a character, so a cut always lands somewhere.
#pragma once
#include <cstddef>
#include <string>

// The longest prefix of text, at most maxBytes long, that ends on a character boundary.
std::string CutNativeText(const char* text, size_t maxBytes);
