// The string-keyed map: hashing, probing, growth (also growth that runs out
// of memory), replacement, removal and iteration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/src/StrMap.h"

namespace {

// A plain bitwise CRC-32 (reflected, 0xEDB88320, start 0, no final inversion).
uint32_t bitwiseCrc(const std::string& s) {
  // The reference runs one bit at a time so that it shares no lookup table or shortcut with the
  // code under test. An empty string skips the loop and gives 0, the start value.
  uint32_t crc = 0;
  for (unsigned char c : s) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) {
      // The reflected form takes the low bit first, so the register shifts right and the
      // polynomial is applied when a 1 falls out.
      crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return crc;
}

// The remainder is taken on the full unsigned 64-bit hash, before narrowing, so the result lies in
// 0..size-1 and can't turn negative.
int32_t slotOf(const std::string& key, int32_t size) {
  return static_cast<int32_t>(StrMap_Hash(key.c_str()) % static_cast<uint64_t>(size));
}

// `n` distinct keys whose home slot in a table of `size` is `slot`.
std::vector<std::string> keysAtSlot(int32_t slot, int32_t size, size_t n) {
  std::vector<std::string> keys;
  // Candidates are tried in a fixed order, so the same arguments give the same keys on each run.
  // Different slots of one table size can't share a key, which lets tests combine the results of
  // several calls.
  for (int i = 0; keys.size() < n; ++i) {
    std::string key = "DEV-" + std::to_string(i);
    if (slotOf(key, size) == slot) {
      keys.push_back(key);
    }
  }
  return keys;
}

// Many tests store addresses of local variables as values, so they rely on StrMap_Free releasing
// the map and not what its values point to.
struct MapDeleter {
  void operator()(StrMap* m) const { StrMap_Free(m); }
};
using MapPtr = std::unique_ptr<StrMap, MapDeleter>;

// How many calls of failingAfter may still succeed. At 0 the very next one fails, and so do those
// after it, because the counter keeps falling below zero.
int gAllocationsLeft = 0;
void* failingAfter(size_t n, size_t size) {
  if (gAllocationsLeft-- <= 0) {
    return nullptr;
  }
  // calloc hands out zeroed memory, the same as the std::calloc that this function replaces in the
  // map's hook.
  return std::calloc(n, size);
}

TEST(StrMap, HashIsTheUnfinishedCrcWithTheIntegerMix) {
  for (const std::string key : {"", "a", "123456789", "ABCD-000042-XY"}) {
    EXPECT_EQ(StrMap_Crc32(key.data(), key.size()), bitwiseCrc(key)) << key;
  }
  EXPECT_EQ(StrMap_Crc32("123456789", 9),
            0x2DFD2D88u);  // the usual check input, with start 0 and no inversion
  // Slot hashes worked out independently from the published mix.
  EXPECT_EQ(StrMap_Hash(""), 0u);
  EXPECT_EQ(StrMap_Hash("a"), 0xd792e094d4dd85caull);
  EXPECT_EQ(StrMap_Hash("ABCD-000042-XY"), 0x2cce39c52f6ef8d0ull);
  EXPECT_EQ(StrMap_Hash("VRL-123456-ABCDE"), 0x09bee31b7ca70141ull);
  // For a table of 256 the slot is the hash's low byte: 0xd0 is 208.
  EXPECT_EQ(slotOf("ABCD-000042-XY", 256), 208);
}

TEST(StrMap, PutGetRemove) {
  MapPtr map(StrMap_New());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->size, 256);
  int a = 1, b = 2;
  EXPECT_EQ(StrMap_Put(map.get(), "alpha", &a), 0);
  EXPECT_EQ(StrMap_Put(map.get(), "beta", &b), 0);
  EXPECT_EQ(StrMap_Length(map.get()), 2);
  // Starts at the wrong address, so the hit has to overwrite it. The miss that follows then has to
  // clear &b to null and not leave the last result behind.
  void* value = &a;
  EXPECT_EQ(StrMap_Get(map.get(), "beta", &value), 0);
  EXPECT_EQ(value, &b);
  EXPECT_EQ(StrMap_Get(map.get(), "gamma", &value), -3);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(StrMap_Remove(map.get(), "alpha"), 0);
  EXPECT_EQ(StrMap_Remove(map.get(), "alpha"), -3);
  EXPECT_EQ(StrMap_Length(map.get()), 1);
  EXPECT_EQ(StrMap_Length(nullptr), 0);
}

// Replacing a key keeps one entry for it, also when a freed slot lies in
// front of it on its probe path.
TEST(StrMap, ReplacingAKeyDoesNotAddAnEntry) {
  MapPtr map(StrMap_New());
  int v1 = 1, v2 = 2, v3 = 3;
  EXPECT_EQ(StrMap_Put(map.get(), "same", &v1), 0);
  EXPECT_EQ(StrMap_Put(map.get(), "same", &v2), 0);
  EXPECT_EQ(StrMap_Length(map.get()), 1);
  void* value = nullptr;
  EXPECT_EQ(StrMap_Get(map.get(), "same", &value), 0);
  EXPECT_EQ(value, &v2);

  // Both keys want slot 17, so the second one moves on to 18 and is only reachable by probing past
  // the first.
  const std::vector<std::string> keys = keysAtSlot(17, 256, 2);
  EXPECT_EQ(StrMap_Put(map.get(), keys[0].c_str(), &v1), 0);  // slot 17
  EXPECT_EQ(StrMap_Put(map.get(), keys[1].c_str(), &v2), 0);  // slot 18
  EXPECT_EQ(StrMap_Remove(map.get(), keys[0].c_str()), 0);    // 17 becomes free
  // The search for the key must finish before a free slot is used. Taking 17 at once would store
  // the key twice: the length would be 3, and removing one copy would bring the old one in slot 18
  // back to light.
  EXPECT_EQ(StrMap_Put(map.get(), keys[1].c_str(), &v3), 0);  // still in 18, replaced
  EXPECT_EQ(StrMap_Length(map.get()), 2);
  EXPECT_EQ(StrMap_Remove(map.get(), keys[1].c_str()), 0);
  EXPECT_EQ(StrMap_Get(map.get(), keys[1].c_str(), &value), -3);  // no stale second entry
}

TEST(StrMap, LookupsContinuePastARemovedSlot) {
  MapPtr map(StrMap_New());
  const std::vector<std::string> keys = keysAtSlot(100, 256, 3);
  int v[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(StrMap_Put(map.get(), keys[i].c_str(), &v[i]), 0);
  }
  // The keys fill 100, 101 and 102, and this frees the middle one. A lookup that stopped at the
  // first free slot would never reach keys[2].
  EXPECT_EQ(StrMap_Remove(map.get(), keys[1].c_str()), 0);
  void* value = nullptr;
  EXPECT_EQ(StrMap_Get(map.get(), keys[2].c_str(), &value), 0);
  EXPECT_EQ(value, &v[2]);
}

TEST(StrMap, The129thEntryGrowsTheTableBeforeItIsStored) {
  MapPtr map(StrMap_New());
  // One key on every even slot: no probe path runs full before the count does.
  std::vector<std::string> keys;
  // These are 128 keys, each in its own home slot, with a free slot after each.
  for (int32_t slot = 0; slot < 256; slot += 2) {
    keys.push_back(keysAtSlot(slot, 256, 1)[0]);
  }
  // Slot 1 is still free, so this key would fit without probing. Only the entry count, already
  // half of 256, can make the table grow.
  keys.push_back(keysAtSlot(1, 256, 1)[0]);
  std::vector<int> values(129);
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(StrMap_Put(map.get(), keys[i].c_str(), &values[i]), 0);
  }
  EXPECT_EQ(map->size, 256);
  ASSERT_EQ(StrMap_Put(map.get(), keys[128].c_str(), &values[128]), 0);
  EXPECT_EQ(map->size, 512);
  EXPECT_EQ(StrMap_Length(map.get()), 129);
  // Growth changes the divisor, so entries have to be placed anew: a key from slot 254 now belongs
  // at 254 or at 510. Looking up all of them shows that none was left at an outdated place.
  for (int i = 0; i < 129; ++i) {
    void* value = nullptr;
    ASSERT_EQ(StrMap_Get(map.get(), keys[i].c_str(), &value), 0);
    EXPECT_EQ(value, &values[i]);
  }
}

TEST(StrMap, NineKeysOnOneSlotForceGrowth) {
  MapPtr map(StrMap_New());
  const std::vector<std::string> keys = keysAtSlot(250, 256, 9);  // the probes wrap past slot 255
  int v[9];
  // Eight keys use up the whole probe path of slot 250, though the table is nearly empty.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(StrMap_Put(map.get(), keys[i].c_str(), &v[i]), 0);
  }
  EXPECT_EQ(map->size, 256);
  EXPECT_EQ(map->slots[1].inUse, 1);  // 250..255, then 0 and 1
  ASSERT_EQ(StrMap_Put(map.get(), keys[8].c_str(), &v[8]), 0);
  // Doubling may not be enough: modulo 512 these keys start at 250 or 506, and if all nine shared
  // one of those again, the table would have to grow further. Hence a lower bound and not an exact
  // size.
  EXPECT_GE(map->size, 512);
  EXPECT_EQ(StrMap_Length(map.get()), 9);
  for (int i = 0; i < 9; ++i) {
    void* value = nullptr;
    EXPECT_EQ(StrMap_Get(map.get(), keys[i].c_str(), &value), 0);
    EXPECT_EQ(value, &v[i]);
  }
}

// Memory running out while the table grows leaves the old table, with every
// entry, in place.
TEST(StrMap, AFailedGrowthKeepsTheOldTable) {
  MapPtr map(StrMap_New());
  const std::vector<std::string> keys = keysAtSlot(3, 256, 9);
  int v[9];
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(StrMap_Put(map.get(), keys[i].c_str(), &v[i]), 0);
  }
  // The hook is swapped after the eight stores, so the first allocation it sees is the one for the
  // larger table.
  map->allocateSlots = failingAfter;
  gAllocationsLeft = 0;
  StrMapSlot* before = map->slots;
  EXPECT_EQ(StrMap_Put(map.get(), keys[8].c_str(), &v[8]), -1);
  // The same address shows that the old array was kept, not copied or rebuilt.
  EXPECT_EQ(map->slots, before);
  EXPECT_EQ(map->size, 256);
  EXPECT_EQ(StrMap_Length(map.get()), 8);
  for (int i = 0; i < 8; ++i) {
    void* value = nullptr;
    EXPECT_EQ(StrMap_Get(map.get(), keys[i].c_str(), &value), 0);
    EXPECT_EQ(value, &v[i]);
  }
  // With memory available again the same call succeeds, so the failed attempt left nothing half
  // done.
  map->allocateSlots = std::calloc;
  EXPECT_EQ(StrMap_Put(map.get(), keys[8].c_str(), &v[8]), 0);
  EXPECT_EQ(StrMap_Length(map.get()), 9);
}

TEST(StrMap, NextAndIterateWalkSlotOrder) {
  MapPtr map(StrMap_New());
  void* value = nullptr;
  int position = 0;
  EXPECT_EQ(StrMap_Next(map.get(), &position, &value), -3);
  EXPECT_EQ(StrMap_Iterate(
                map.get(), [](void*, void*) { return 0; }, nullptr),
            -3);

  const std::string key = keysAtSlot(200, 256, 1)[0];
  int only = 5;
  ASSERT_EQ(StrMap_Put(map.get(), key.c_str(), &only), 0);
  position = 0;
  EXPECT_EQ(StrMap_Next(map.get(), &position, &value), 0);
  // The position stays on the entry that was found, not behind it. To go on, a caller must add
  // one, as the next step does with 201; otherwise it would get the same entry again.
  EXPECT_EQ(position, 200);
  EXPECT_EQ(value, &only);
  position = 201;
  EXPECT_EQ(StrMap_Next(map.get(), &position, &value), -3);
  EXPECT_EQ(value, nullptr);

  // Stored later but in a lower slot, so the expected order 1, 5 differs from the order of
  // insertion.
  const std::string early = keysAtSlot(10, 256, 1)[0];
  int first = 1;
  ASSERT_EQ(StrMap_Put(map.get(), early.c_str(), &first), 0);
  std::vector<int> seen;
  EXPECT_EQ(StrMap_Iterate(
                map.get(),
                [](void* user, void* v) {
                  static_cast<std::vector<int>*>(user)->push_back(*static_cast<int*>(v));
                  return 0;
                },
                &seen),
            0);
  EXPECT_EQ(seen, (std::vector<int>{1, 5}));
  // The callback returns 42 for the entry in slot 10 and would return 0 for the one in slot 200,
  // so the result isn't simply that of the last entry.
  EXPECT_EQ(
      StrMap_Iterate(
          map.get(), [](void*, void* v) { return *static_cast<int*>(v) == 1 ? 42 : 0; }, nullptr),
      42);
}

TEST(StrMap, FreeValuesEmptiesTheMap) {
  MapPtr map(StrMap_New());
  EXPECT_EQ(StrMap_FreeValues(map.get()), -3);
  std::vector<std::string> keys = {"one", "two", "three"};
  for (const std::string& k : keys) {
    // The map is going to free these values itself, so they must come from malloc; the address of
    // a local would not do here.
    ASSERT_EQ(StrMap_Put(map.get(), k.c_str(), std::malloc(16)), 0);
  }
  EXPECT_EQ(StrMap_FreeValues(map.get()), 0);
  EXPECT_EQ(StrMap_Length(map.get()), 0);
  void* value = nullptr;
  EXPECT_EQ(StrMap_Get(map.get(), "two", &value), -3);  // nothing left that points at a freed value
}

}  // namespace
