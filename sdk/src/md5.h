// MD5 (RFC 1321), bit for bit as published.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
  uint32_t state[4];   // the chaining words
  uint32_t count[2];   // bit count, low word first
  uint8_t buffer[64];  // the block being filled
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* data, size_t length);
// Writes the digest in RFC 1321 byte order, then zeroes the context.
void MD5Final(uint8_t digest[16], MD5Context* context);
// Init, update and final over one buffer.
void MD5Buffer(const void* data, size_t length, uint8_t digest[16]);
// The digest of a whole file as 32 lower-case hexadecimal digits and a
// terminating NUL in `hex` (at least 33 bytes): 1; 0 when the file cannot be opened or read.
int MD5File(const char* path, char* hex);
