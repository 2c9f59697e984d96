#pragma once
// The few properties of Unicode characters the engine asks about, from tables
// generated out of the Unicode data (tools/make_character_tables.py): the upper
// case that VBA and compound-file names compare by, and the letters and digits a
// VBA identifier is made of.

namespace tolvarin::excelfile::text {

// The simple upper case of a lowercase or title-case letter, one character for one
// ("ß" stays "ß"); every other code point, surrogates and unassigned ones included,
// is its own upper case.
char32_t SimpleUpperCase(char32_t c);

// General category L* (letters of any script) and Nd (decimal digits of any script).
bool IsLetter(char32_t c);
bool IsDecimalDigit(char32_t c);

}  // namespace tolvarin::excelfile::text
