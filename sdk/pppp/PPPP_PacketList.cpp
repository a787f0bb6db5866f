/*
 * Keeps numbered packets in doubly linked lists whose order survives the wrap from 65535 to 0.
 * LL_Put compares a new index with both ends through drwDistance, then links it at an end or walks
 * in from the nearer one. LL_Find and LL_Remove rely on that order, while LL_Append and
 * LL_RemoveAt work by place alone. A list owns its packets: removal hands them to the caller,
 * clearing frees them. There is no locking here, so callers must serialise access to a list.
 */
#include "sdk/pppp/PPPP_PacketList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Takes the shorter way round the circle, for inputs already in 0..space-1. With a=2 and b=65534,
// b-a is 65532, more than 32768, so the result is -65532+65536 = 4: a comes 4 after b. Swapping
// the arguments flips the sign, even at exactly half the space.
int32_t drwDistance(int32_t a, int32_t b, int32_t space) {
  const int32_t half = space / 2;
  if (b < a) {
    return a - b <= half ? a - b : a - b - space;
  }
  return b - a <= half ? a - b : a - b + space;
}

int drwOrder(int32_t a, int32_t b) {
  const int32_t d = drwDistance(a, b);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int32_t drwSpan(int32_t a, int32_t b) {
  const int32_t diff = a > b ? a - b : b - a;
  return diff < PPPP_INDEX_SPACE - diff ? diff : PPPP_INDEX_SPACE - diff;
}

// The data lies directly behind the node, so one std::free releases both; memory from a custom
// `allocate` must therefore be acceptable to std::free.
st_PPPP_Packet* LL_NewPacket(int32_t index, const uint8_t* data, uint32_t size,
                             void* (*allocate)(size_t)) {
  // Node and data in one block: one allocation per packet.
  void* block = (allocate != nullptr ? allocate : std::malloc)(sizeof(st_PPPP_Packet) + size);
  if (block == nullptr) {
    return nullptr;
  }
  auto* packet = new (block) st_PPPP_Packet{};
  packet->index = index;
  packet->size = size;
  packet->data = reinterpret_cast<uint8_t*>(packet + 1);
  // With size 0, `data` may be null, which memcpy must not be given.
  if (size > 0) {
    std::memcpy(packet->data, data, size);
  }
  return packet;
}

void LL_FreePacket(st_PPPP_Packet* packet) { std::free(packet); }

namespace {

// Neither link helper touches count or bytes; LL_Put and LL_Append add those afterwards, whereas
// unlink adjusts them itself.
void linkBefore(st_PPPP_PacketList* list, st_PPPP_Packet* at, st_PPPP_Packet* packet) {
  packet->next = at;
  packet->prev = at->prev;
  if (at->prev != nullptr) {
    at->prev->next = packet;
  } else {
    list->first = packet;
  }
  at->prev = packet;
}

void linkAfter(st_PPPP_PacketList* list, st_PPPP_Packet* at, st_PPPP_Packet* packet) {
  packet->prev = at;
  packet->next = at->next;
  if (at->next != nullptr) {
    at->next->prev = packet;
  } else {
    list->last = packet;
  }
  at->next = packet;
}

void unlink(st_PPPP_PacketList* list, st_PPPP_Packet* packet) {
  if (packet->prev != nullptr) {
    packet->prev->next = packet->next;
  } else {
    list->first = packet->next;
  }
  if (packet->next != nullptr) {
    packet->next->prev = packet->prev;
  } else {
    list->last = packet->prev;
  }
  packet->next = packet->prev = nullptr;
  --list->count;
  list->bytes -= packet->size;
}

int drop(st_PPPP_Packet* packet, int result) {
  LL_FreePacket(packet);
  return result;
}

}  // namespace

// Takes ownership in every case: after 0 or -1 the packet is already freed and must not be used.
// An empty list accepts any index.
int LL_Put(st_PPPP_PacketList* list, st_PPPP_Packet* packet) {
  packet->next = packet->prev = nullptr;
  if (list->first == nullptr) {
    list->first = list->last = packet;
  } else {
    const int32_t space = list->space;
    const int32_t b = drwDistance(packet->index, list->first->index, space);
    const int32_t c = drwDistance(packet->index, list->last->index, space);
    // Keeps first and last within a third of the space (21845 of 65536), so that distances between
    // members stay unambiguous. With first=0 and last=10, index 30000 has b=30000 and is refused,
    // while 60000 has b=-5536 and c=-5546 and goes in front.
    if (b > space / 3 || c < -(space / 3)) {
      return drop(packet, -1);
    }
    if (b == 0 || c == 0) {
      return drop(packet, 0);
    }
    if (b < 0) {
      linkBefore(list, list->first, packet);
    } else if (c > 0) {
      // Here b > 0 and c < 0, so the packet belongs strictly inside. With first=10, last=20 and
      // index 18, b+c = 8-2 = 6, so the last packet is nearer and the walk starts there.
      linkAfter(list, list->last, packet);
    } else if (b + c > 0) {
      st_PPPP_Packet* at = list->last;
      // Needs no null check: the first packet comes before the new one, so d > 0 stops the walk
      // there at the latest.
      for (;;) {
        const int32_t d = drwDistance(packet->index, at->index, space);
        if (d == 0) {
          return drop(packet, 0);
        }
        if (d > 0) {
          linkAfter(list, at, packet);
          break;
        }
        at = at->prev;
      }
    } else {
      st_PPPP_Packet* at = list->first;
      for (;;) {
        const int32_t d = drwDistance(packet->index, at->index, space);
        if (d == 0) {
          return drop(packet, 0);
        }
        if (d < 0) {
          linkBefore(list, at, packet);
          break;
        }
        at = at->next;
      }
    }
  }
  ++list->count;
  list->bytes += packet->size;
  return 1;
}

// Ignores index order, so a list filled this way may defeat LL_Find, which stops early on the
// assumption of ascending indexes.
void LL_Append(st_PPPP_PacketList* list, st_PPPP_Packet* packet) {
  packet->next = packet->prev = nullptr;
  if (list->last == nullptr) {
    list->first = list->last = packet;
  } else {
    linkAfter(list, list->last, packet);
  }
  ++list->count;
  list->bytes += packet->size;
}

// `position` is written only when a packet is found.
st_PPPP_Packet* LL_Find(const st_PPPP_PacketList* list, int32_t index, uint32_t* position) {
  if (list->first == nullptr) {
    return nullptr;
  }
  const int32_t b = drwDistance(index, list->first->index, list->space);
  const int32_t c = drwDistance(index, list->last->index, list->space);
  if (b < 0 || c > 0) {
    return nullptr;
  }
  if (c == 0) {
    if (position != nullptr) {
      *position = list->count - 1;
    }
    return list->last;
  }
  if (b == 0) {
    if (position != nullptr) {
      *position = 0;
    }
    return list->first;
  }
  if (b + c > 0) {
    uint32_t at = list->count - 1;
    for (st_PPPP_Packet* p = list->last; p != nullptr; p = p->prev, --at) {
      const int32_t d = drwDistance(index, p->index, list->space);
      if (d == 0) {
        if (position != nullptr) {
          *position = at;
        }
        return p;
      }
      // The neighbour behind p was already passed, so the index falls into a gap and cannot come
      // further on.
      if (d > 0) {
        return nullptr;
      }
    }
    return nullptr;
  }
  uint32_t at = 0;
  for (st_PPPP_Packet* p = list->first; p != nullptr; p = p->next, ++at) {
    const int32_t d = drwDistance(index, p->index, list->space);
    if (d == 0) {
      if (position != nullptr) {
        *position = at;
      }
      return p;
    }
    if (d < 0) {
      return nullptr;
    }
  }
  return nullptr;
}

// The caller owns the returned packet and frees it with LL_FreePacket.
st_PPPP_Packet* LL_Remove(st_PPPP_PacketList* list, int32_t index) {
  st_PPPP_Packet* packet = LL_Find(list, index);
  if (packet != nullptr) {
    unlink(list, packet);
  }
  return packet;
}

st_PPPP_Packet* LL_RemoveAt(st_PPPP_PacketList* list, uint32_t n) {
  if (n >= list->count) {
    return nullptr;
  }
  st_PPPP_Packet* packet;
  // Walks from the nearer end: with count 5, n=1 takes one step from the first, n=3 one step back
  // from the last.
  if (n < list->count / 2) {
    packet = list->first;
    for (uint32_t i = 0; i < n; ++i) {
      packet = packet->next;
    }
  } else {
    packet = list->last;
    for (uint32_t i = list->count - 1; i > n; --i) {
      packet = packet->prev;
    }
  }
  unlink(list, packet);
  return packet;
}

void LL_Clear(st_PPPP_PacketList* list) {
  st_PPPP_Packet* packet = list->first;
  while (packet != nullptr) {
    st_PPPP_Packet* next = packet->next;
    LL_FreePacket(packet);
    packet = next;
  }
  list->first = list->last = nullptr;
  list->count = 0;
  list->bytes = 0;
}

// Clears before setting the space, so the list must already be constructed; stray pointers in it
// would be followed and freed.
void LL_Init(st_PPPP_PacketList* list, int32_t space) {
  LL_Clear(list);
  list->space = space;
}

void LL_Dump(const st_PPPP_PacketList* list) {
  std::printf("list: count=%u bytes=%u space=%d\n", list->count, list->bytes, list->space);
  int shown = 0;
  for (const st_PPPP_Packet* p = list->first; p != nullptr && shown < 20; p = p->next, ++shown) {
    std::printf("  [%d] index=%d data=%p size=%u\n", shown, p->index,
                static_cast<const void*>(p->data), p->size);
  }
}
