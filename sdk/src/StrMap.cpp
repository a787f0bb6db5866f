/*
 * Maps text keys to pointers in a flat slot array, where a key may sit only in one of the
 * STRMAP_PROBES consecutive slots starting at its hash position. Lookup, insertion and removal
 * share that short probe sequence, so their cost stays bounded. When the table is half full or a
 * key's probe slots are all taken, StrMap_Put has grow() build a larger array and then tries
 * again. Growth moves entries, so slot numbers and iteration positions do not survive it.
 */
#include "sdk/src/StrMap.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) {
      // One bit of the reflected CRC per pass: shift right, and apply the polynomial when the bit
      // shifted out was 1.
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

int32_t homeSlot(const char* key, int32_t size) {
  return static_cast<int32_t>(StrMap_Hash(key) % static_cast<uint64_t>(size));
}

// Wraps at the end of the table: home 254, step 3 and size 256 give slot 1.
int32_t probe(int32_t home, int step, int32_t size) { return (home + step) % size; }

// The used slot holding `key` among the probed ones, or -1.
int32_t findKey(const StrMapSlot* slots, int32_t size, const char* key) {
  const int32_t home = homeSlot(key, size);
  // A free slot does not end the search. Removal simply clears a slot, so the key may still lie
  // behind a hole left by another entry.
  for (int step = 0; step < STRMAP_PROBES; ++step) {
    const int32_t i = probe(home, step, size);
    if (slots[i].inUse != 0 && std::strcmp(slots[i].key, key) == 0) {
      return i;
    }
  }
  return -1;
}

// The first free slot among the probed ones, or -1.
int32_t findFree(const StrMapSlot* slots, int32_t size, const char* key) {
  const int32_t home = homeSlot(key, size);
  for (int step = 0; step < STRMAP_PROBES; ++step) {
    const int32_t i = probe(home, step, size);
    if (slots[i].inUse == 0) {
      return i;
    }
  }
  return -1;
}

// Re-inserts every entry into a table of twice the size (or more, when the
// entries do not all find a slot in it). The old table stays in place until
// the new one is complete, so a failed growth loses nothing.
bool grow(StrMap* map) {
  for (int32_t newSize = map->size * 2; newSize > 0 && newSize <= (1 << 30); newSize *= 2) {
    // The slots must come back zeroed, because inUse == 0 is what marks them free, and must be
    // releasable with free().
    auto* slots = static_cast<StrMapSlot*>(
        map->allocateSlots(static_cast<size_t>(newSize), sizeof(StrMapSlot)));
    if (slots == nullptr) {
      return false;
    }
    bool placed = true;
    for (int32_t i = 0; i < map->size && placed; ++i) {
      if (map->slots[i].inUse == 0) {
        continue;
      }
      // Looking for a free slot is enough here: keys in the old table are distinct, so no
      // comparison is needed.
      const int32_t to = findFree(slots, newSize, map->slots[i].key);
      if (to < 0) {
        // One entry without a slot abandons this size; the new array is freed and the next
        // doubling is tried.
        placed = false;
      } else {
        slots[to] = map->slots[i];
      }
    }
    if (placed) {
      std::free(map->slots);
      map->slots = slots;
      map->size = newSize;
      return true;
    }
    std::free(slots);
  }
  return false;
}

}  // namespace

uint32_t StrMap_Crc32(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

uint64_t StrMap_Hash(const char* key) {
  // The 32-bit CRC is widened first, so the shifts and sums below work modulo 2^64. Changing the
  // type would change the slot of a key.
  uint64_t k = StrMap_Crc32(key, std::strlen(key));
  k += k << 12;
  k ^= k >> 22;
  k += k << 4;
  k ^= k >> 9;
  k += k << 10;
  k ^= k >> 2;
  k += k << 7;
  k ^= k >> 12;
  return (k >> 3) * 2654435761ULL;
}

StrMap* StrMap_New() {
  auto* map = static_cast<StrMap*>(std::calloc(1, sizeof(StrMap)));
  if (map == nullptr) {
    return nullptr;
  }
  // Set before the first use, since the initial slot array is already allocated through this
  // pointer.
  map->allocateSlots = std::calloc;
  map->size = STRMAP_INITIAL_SIZE;
  map->slots =
      static_cast<StrMapSlot*>(map->allocateSlots(STRMAP_INITIAL_SIZE, sizeof(StrMapSlot)));
  if (map->slots == nullptr) {
    std::free(map);
    return nullptr;
  }
  return map;
}

int StrMap_Put(StrMap* map, const char* key, void* value) {
  if (map == nullptr || key == nullptr) {
    return -1;
  }
  for (;;) {
    // Keeps the table at most half full: with 256 slots, the 128th entry still fits, and a call
    // made with 128 entries grows first, even if its key is already present.
    if (map->count < map->size / 2) {
      // An equal key is replaced wherever it sits among the probed slots, so
      // a free slot in front of it never makes a second entry for one key.
      const int32_t existing = findKey(map->slots, map->size, key);
      if (existing >= 0) {
        // The key pointer is replaced along with the value, because the old key may point into the
        // old value's record. The old value is not freed here.
        map->slots[existing].key = key;
        map->slots[existing].value = value;
        return 0;
      }
      const int32_t freeSlot = findFree(map->slots, map->size, key);
      if (freeSlot >= 0) {
        map->slots[freeSlot] = StrMapSlot{key, 1, value};
        ++map->count;
        return 0;
      }
    }
    // After growth the loop starts over, as home slots depend on the table size.
    if (!grow(map)) {
      return -1;
    }
  }
}

int StrMap_Get(const StrMap* map, const char* key, void** value) {
  const int32_t i = (map == nullptr || key == nullptr) ? -1 : findKey(map->slots, map->size, key);
  if (i < 0) {
    if (value != nullptr) {
      *value = nullptr;
    }
    return STRMAP_NOT_FOUND;
  }
  if (value != nullptr) {
    *value = map->slots[i].value;
  }
  return 0;
}

int StrMap_Remove(StrMap* map, const char* key) {
  const int32_t i = (map == nullptr || key == nullptr) ? -1 : findKey(map->slots, map->size, key);
  if (i < 0) {
    return STRMAP_NOT_FOUND;
  }
  // No marker for a deleted entry is needed, because findKey looks at all probe slots anyway.
  map->slots[i] = StrMapSlot{nullptr, 0, nullptr};
  --map->count;
  return 0;
}

int StrMap_Iterate(const StrMap* map, int (*callback)(void* user, void* value), void* user) {
  if (map == nullptr || map->count == 0) {
    return STRMAP_NOT_FOUND;
  }
  for (int32_t i = 0; i < map->size; ++i) {
    if (map->slots[i].inUse != 0) {
      const int rc = callback(user, map->slots[i].value);
      if (rc != 0) {
        return rc;
      }
    }
  }
  return 0;
}

int StrMap_Next(const StrMap* map, int* position, void** value) {
  *value = nullptr;
  if (map == nullptr || map->count == 0) {
    return STRMAP_NOT_FOUND;
  }
  // The search includes the starting slot, so a caller must add one to `*position` before asking
  // for the following entry; otherwise it gets the same one again. A negative position starts at
  // slot 0.
  for (int32_t i = *position < 0 ? 0 : *position; i < map->size; ++i) {
    if (map->slots[i].inUse != 0) {
      *position = i;
      *value = map->slots[i].value;
      return 0;
    }
  }
  return STRMAP_NOT_FOUND;
}

int StrMap_Length(const StrMap* map) { return map == nullptr ? 0 : map->count; }

int StrMap_FreeValues(StrMap* map) {
  if (map == nullptr || map->count == 0) {
    return STRMAP_NOT_FOUND;
  }
  // The slots are cleared with their values, so that nothing can reach a
  // freed value afterwards.
  for (int32_t i = 0; i < map->size; ++i) {
    if (map->slots[i].inUse != 0) {
      std::free(map->slots[i].value);
      map->slots[i] = StrMapSlot{nullptr, 0, nullptr};
      // The count drops with each cleared slot and reaches 0 at the end; the array keeps its grown
      // size.
      --map->count;
    }
  }
  return 0;
}

void StrMap_Free(StrMap* map) {
  if (map == nullptr) {
    return;
  }
  std::free(map->slots);
  std::free(map);
}
