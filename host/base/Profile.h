// Profile (INI) files: "[Section]" headers and "Key=Value" lines.
//
// Section and key names match without regard to letter case (ASCII). Reading
// answers the default only when the file, the section or the key is missing:
// a key present with an empty value answers "". Values are trimmed of blanks
// around them, and one pair of enclosing double quotes is removed. Lines
// starting with ';' or '#' are comments. Writing creates the file, the section
// and the key as needed and keeps every other line as it was.
#pragma once

#include "host/base/WinTypes.h"

// Copies the value (or the default) into the buffer, truncated to size - 1
// bytes (never inside a UTF-8 character) and terminated; answers the number
// of bytes copied. A null section or key reads as missing.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                              const char* path);
// The value read as a decimal integer (leading blanks and a sign allowed,
// stopping at the first other character); the default when missing or when the
// value starts with no digit.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path);
// Sets the key's value. A null value removes the key; a null key removes the
// whole section. Answers FALSE when the file cannot be read or written.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);
