#pragma once
// Text is kept as UTF-8 everywhere. Files written by the original Windows program may be
// Windows-1250 (Central European); a text that is not valid UTF-8 is read as such.

#include <cstdint>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);

// Each byte taken as a Windows-1250 character, the result in UTF-8.
std::string Cp1250ToUtf8(std::string_view bytes);

// The bytes as they are when they are valid UTF-8, else read as Windows-1250.
std::string DecodeText(std::string_view bytes);

// Reads one code point at pos and moves pos past it; a byte that starts no valid sequence
// is returned as itself (one byte), so every input is walked to its end.
char32_t NextCodePoint(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

// Upper-case form of a letter of the Latin, Greek and Cyrillic alphabets; every other
// code point is returned unchanged.
char32_t UpperCaseOf(char32_t cp);

// The text with every letter in upper case, for comparisons that ignore letter case.
std::string FoldCase(std::string_view text);
