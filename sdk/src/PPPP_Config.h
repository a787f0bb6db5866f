#pragma once
// Key=value entries in sectioned text configuration files:
//
//   # comment
//   [Section]
//   key = value
//
// Lines are trimmed (spaces and tabs in front; spaces, tabs, CR and LF at the
// end); lines shorter than three characters and "#" lines are ignored.
// Section names and keys compare without regard to case. A file is rewritten
// by writing a temporary file next to it (a fresh name from mkstemp), syncing
// it and renaming it over the original, so readers see the old or the new
// file, never a half-written one.
//
// Result codes shared by these functions:
//   -1  ConfGetValue / ConfGetSection: the file cannot be opened or read;
//       ConfSetValue / ConfDeleteKey: the temporary file cannot be created
//   -2  ConfSetValue / ConfDeleteKey: the file cannot be opened or read
//   -3  the new file could not be written, synced or renamed into place
//       (the original is unchanged unless the final directory sync failed);
//       ConfGetSection: the output buffer is too small
//   -4  bad argument (null pointer, or a section / key / value that would not
//       read back as one entry: line breaks, an empty name, "=" in the key, a
//       key starting with "#" or "[")

#include <cstddef>

// Converts the value of the first entry `key` of section `section` with the
// scanf-style `format`. Returns the number of values converted (0 also when
// the section or key is missing), -1 or -4.
int ConfGetValue(const char* path, const char* section, const char* key, const char* format, ...)
    __attribute__((format(scanf, 4, 5)));

// Writes one line "<section> <key> <value>\n" per entry of every section named
// `section` into `out` (NUL-terminated, at most outSize bytes including the
// NUL). Returns 1 when the section was found, 0 when not, -1, -3 (only the
// lines that fit were written) or -4.
int ConfGetSection(const char* path, const char* section, char* out, std::size_t outSize);

// Sets `key` of `section` to the printf-formatted value: replaces the first
// such entry, or adds it at the end of the section's first occurrence, or
// appends the section and the entry at the end of the file. The file must
// exist. Returns 0, -1, -2, -3 or -4.
int ConfSetValue(const char* path, const char* section, const char* key, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Removes the first entry `key` from the first occurrence of `section`. A
// missing file counts as empty (the result is an empty file). Returns 0, -1,
// -2, -3 or -4.
int ConfDeleteKey(const char* path, const char* section, const char* key);
