#pragma once
// Small utilities of the media library.
#include <cstddef>
#include <cstdint>

// Initialisation entry of the library; the text is not used. 0.
int TZ_MediaLib_Init(const char* unused);

void mediaSleepMs(int ms);
// Wall-clock time in ms (seconds * 1000 + microseconds / 1000).
int64_t mediaNowMs();

// Starts a POSIX thread running routine(argument), detached when asked.
// 0, or -1 when the thread could not be made.
int mediaStartThread(void* (*routine)(void*), void* argument, bool detached);

// Finds key followed by a double quote in text and copies what follows, up
// to the next double quote, into out (NUL-terminated). 1; 0 when not found,
// when the value is longer than 128 characters or does not fit out.
int mediaFindQuotedValue(const char* text, const char* key, char* out, size_t outSize);

// Finds pattern in text and reads the decimal integer right after it. 1, or
// 0 when the pattern or a number after it is not there.
int mediaFindIntegerAfter(const char* text, const char* pattern, int* value);

// Shuts a socket down both ways, closes it and sets it to -1; a negative
// descriptor is left alone.
void mediaCloseSocket(int* fd);
