// The DRW packet lists: doubly linked lists of numbered packets kept in
// ascending circular index order, with node count, byte total and the size of
// the index space; and the index arithmetic on 16-bit packet indexes.
#pragma once

#include <cstddef>
#include <cstdint>

// One DRW packet. The node owns its data (allocated with the node).
struct st_PPPP_Packet {
  int32_t index;  // 0..65535
  uint32_t size;  // data bytes
  uint8_t* data;
  uint32_t
      sendTime;  // 0 never sent, the first send's millisecond clock, 0xFFFFFFFF sent more than once
  st_PPPP_Packet* next;
  st_PPPP_Packet* prev;
};

inline constexpr uint32_t PPPP_SENT_MORE_THAN_ONCE = 0xFFFFFFFFu;
inline constexpr int32_t PPPP_INDEX_SPACE = 65536;

struct st_PPPP_PacketList {
  st_PPPP_Packet* first = nullptr;
  st_PPPP_Packet* last = nullptr;
  uint32_t count = 0;
  uint32_t bytes = 0;
  int32_t space = PPPP_INDEX_SPACE;
};

// Index arithmetic.
// d(a, b, M): the signed distance from b to a in a space of M, in -M/2..M/2.
int32_t drwDistance(int32_t a, int32_t b, int32_t space = PPPP_INDEX_SPACE);
// c(a, b): -1, 0 or 1 as a comes before, equals or comes after b.
int drwOrder(int32_t a, int32_t b);
// s(a, b): the circular distance between a and b.
int32_t drwSpan(int32_t a, int32_t b);

// A packet with a copy of `size` bytes of `data`, or null when memory runs
// out. `allocate` (malloc-like) lets tests make the allocation fail.
st_PPPP_Packet* LL_NewPacket(int32_t index, const uint8_t* data, uint32_t size,
                             void* (*allocate)(size_t) = nullptr);
void LL_FreePacket(st_PPPP_Packet* packet);

// Inserts in index order: 1 inserted, 0 dropped as a duplicate, -1 dropped as
// out of range (more than a third of the space before the first or after the
// last). A dropped packet is freed.
int LL_Put(st_PPPP_PacketList* list, st_PPPP_Packet* packet);
// Appends at the end whatever its index (the write queue is first in, first out).
void LL_Append(st_PPPP_PacketList* list, st_PPPP_Packet* packet);
// The packet with `index` (and its position from the first, when `position`
// is given), or null.
st_PPPP_Packet* LL_Find(const st_PPPP_PacketList* list, int32_t index,
                        uint32_t* position = nullptr);
// Unlinks and returns the packet with `index`, or null.
st_PPPP_Packet* LL_Remove(st_PPPP_PacketList* list, int32_t index);
// Unlinks and returns the n-th packet from the first, or null.
st_PPPP_Packet* LL_RemoveAt(st_PPPP_PacketList* list, uint32_t n);
// Frees every packet.
void LL_Clear(st_PPPP_PacketList* list);
// Frees every packet and sets the index space.
void LL_Init(st_PPPP_PacketList* list, int32_t space);
// Writes the count, byte total, index space and the first 20 packets to standard output.
void LL_Dump(const st_PPPP_PacketList* list);
