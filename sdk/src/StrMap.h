// A small open-addressing hash map from NUL-terminated text keys to
// pointers. Keys are not copied: each key must stay valid while its entry
// exists (the users point into the value record itself). The map has no lock
// of its own; its users guard it.
#pragma once

#include <cstddef>
#include <cstdint>

struct StrMapSlot {
  const char* key;
  int32_t inUse;  // 0 free, 1 used
  void* value;
};

struct StrMap {
  int32_t size;   // slots; 256 at first, doubled by each growth
  int32_t count;  // entries
  StrMapSlot* slots;
  // Allocates `n` zeroed slots (calloc); tests replace it to make growth fail.
  void* (*allocateSlots)(size_t n, size_t slotSize);
};

inline constexpr int32_t STRMAP_INITIAL_SIZE = 256;
inline constexpr int STRMAP_PROBES = 8;
inline constexpr int STRMAP_NOT_FOUND = -3;

// A map with 256 free slots, or null when memory runs out.
StrMap* StrMap_New();
// Stores `value` under `key`; an equal key already present has its value
// replaced (the count stays). 0; -1 when the table had to grow and could not
// (the map is then unchanged).
int StrMap_Put(StrMap* map, const char* key, void* value);
// 0 and the value; -3 and null when the key is absent.
int StrMap_Get(const StrMap* map, const char* key, void** value);
// 0; -3 when absent.
int StrMap_Remove(StrMap* map, const char* key);
// Calls `callback` for every entry in slot order and stops at the first
// non-zero result, which it returns; 0 when all returned 0; -3 for an empty map.
int StrMap_Iterate(const StrMap* map, int (*callback)(void* user, void* value), void* user);
// The first entry at or after slot `*position`: 0, its value, and `*position`
// set to its slot; -3 and null when there is none, or for an empty map.
int StrMap_Next(const StrMap* map, int* position, void** value);
// The number of entries (0 for a null map).
int StrMap_Length(const StrMap* map);
// free()s every value (each must be a single heap block) and empties the
// map; -3 for an empty map.
int StrMap_FreeValues(StrMap* map);
// Frees the slot array and the map (not the values).
void StrMap_Free(StrMap* map);

// The slot hash of a key before it is reduced modulo the table size: the
// CRC-32 of its bytes (reflected, polynomial 0xEDB88320, start 0, no final
// inversion), a 64-bit integer mix, then Knuth's multiplicative step.
uint64_t StrMap_Hash(const char* key);
uint32_t StrMap_Crc32(const void* data, size_t length);
