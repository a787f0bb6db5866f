// Packet lists and the index arithmetic on 16-bit packet indexes.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/pppp/PPPP_PacketList.h"

namespace {

// Checks the ordered packet list and the arithmetic that orders 16-bit indexes across the wrap
// from 65535 to 0. ListOwner clears its list when a test ends, so packets still linked are
// released there, while a packet taken out with LL_Remove or LL_RemoveAt belongs to the test and
// is freed by hand. Its put returns what LL_Put says: 1 for inserted, 0 for a duplicate, -1 for an
// index too far away. Its indexes reads the list in both directions and compares them with the
// count.
struct ListOwner {
  st_PPPP_PacketList list;
  ~ListOwner() { LL_Clear(&list); }
  int put(int32_t index, uint32_t size = 10) {
    std::vector<uint8_t> data(size, static_cast<uint8_t>(index));
    return LL_Put(&list, LL_NewPacket(index, data.data(), size));
  }
  std::vector<int32_t> indexes() const {
    std::vector<int32_t> all;
    for (const st_PPPP_Packet* p = list.first; p != nullptr; p = p->next) {
      all.push_back(p->index);
    }
    // The backward links agree with the forward ones.
    std::vector<int32_t> back;
    for (const st_PPPP_Packet* p = list.last; p != nullptr; p = p->prev) {
      // Inserting at the front turns the backward walk into first-to-last order, so the two
      // vectors can be compared directly.
      back.insert(back.begin(), p->index);
    }
    EXPECT_EQ(all, back);
    EXPECT_EQ(all.size(), list.count);
    return all;
  }
};

TEST(IndexArithmetic, DistanceOrderAndSpan) {
  struct Row {
    // distance is the shorter way round from b to a, with its sign; order is that sign and span
    // its size. For 1 and 65534 the plain difference is -65533, and adding 65536 gives 3.
    int32_t a, b, distance, order, span;
  };
  const std::vector<Row> rows = {
      {5, 3, 2, 1, 2},
      {3, 5, -2, -1, 2},
      {7, 7, 0, 0, 0},
      {0, 65535, 1, 1, 1},  // 0 follows 65535
      {65535, 0, -1, -1, 1},
      {1, 65534, 3, 1, 3},
      {32768, 0, 32768, 1, 32768},    // exactly half the space: positive when b < a
      {0, 32768, -32768, -1, 32768},  // ... and negative when b > a
      {32769, 0, -32767, -1, 32767},
      {100, 30000, -29900, -1, 29900},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a << " vs " << r.b);
    EXPECT_EQ(drwDistance(r.a, r.b), r.distance);
    EXPECT_EQ(drwOrder(r.a, r.b), r.order);
    EXPECT_EQ(drwSpan(r.a, r.b), r.span);
  }
}

TEST(PacketList, PutKeepsIndexOrderAndRefusesDuplicatesAndFarIndexes) {
  ListOwner l;
  EXPECT_EQ(l.put(3), 1);
  EXPECT_EQ(l.put(9), 1);
  EXPECT_EQ(l.put(5), 1);  // between 3 and 9
  EXPECT_EQ(l.indexes(), (std::vector<int32_t>{3, 5, 9}));
  EXPECT_EQ(l.put(9), 0);  // duplicate
  EXPECT_EQ(l.put(5), 0);
  EXPECT_EQ(l.put(1), 1);   // before the first
  EXPECT_EQ(l.put(12), 1);  // after the last
  EXPECT_EQ(l.put(7), 1);   // nearer the end: walked from the last
  EXPECT_EQ(l.put(4), 1);   // nearer the start: walked from the first
  EXPECT_EQ(l.indexes(), (std::vector<int32_t>{1, 3, 4, 5, 7, 9, 12}));
  // Seven packets of 10 bytes are linked. The refused duplicates add nothing to the total.
  EXPECT_EQ(l.list.bytes, 70u);

  ListOwner far;
  // A third of 65536 is 21845.33, so 21845 is the farthest step allowed. Index 43690 lies 21846
  // before 0 and is refused, while 43691 lies 21845 before it and becomes the new first packet.
  EXPECT_EQ(far.put(0), 1);
  EXPECT_EQ(far.put(30000), -1);          // more than a third of the space after the first
  EXPECT_EQ(far.put(65536 - 21846), -1);  // more than a third before the last
  EXPECT_EQ(far.put(65536 - 21845), 1);
  EXPECT_EQ(far.indexes(), (std::vector<int32_t>{65536 - 21845, 0}));
  ListOwner ahead;
  EXPECT_EQ(ahead.put(0), 1);
  EXPECT_EQ(ahead.put(21845), 1);  // exactly a third ahead is still in range
}

TEST(PacketList, IndexesWrap) {
  ListOwner l;
  EXPECT_EQ(l.put(65534), 1);
  EXPECT_EQ(l.put(65535), 1);
  EXPECT_EQ(l.put(1), 1);
  // 0 arrives after 1 but follows 65535, so it goes between the two.
  EXPECT_EQ(l.put(0), 1);
  EXPECT_EQ(l.indexes(), (std::vector<int32_t>{65534, 65535, 0, 1}));
  // Starts at a value no position here can have, so the 2 below must come from LL_Find. Positions
  // count from 0 at the first packet.
  uint32_t position = 99;
  ASSERT_NE(LL_Find(&l.list, 0, &position), nullptr);
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(LL_Find(&l.list, 2), nullptr);
  EXPECT_EQ(LL_Find(&l.list, 65533), nullptr);
}

TEST(PacketList, FindRemoveAndRemoveAt) {
  ListOwner l;
  for (int32_t i : {10, 11, 12, 14, 15}) {
    l.put(i);
  }
  uint32_t position = 0;
  EXPECT_EQ(LL_Find(&l.list, 13), nullptr);
  ASSERT_NE(LL_Find(&l.list, 14, &position), nullptr);
  EXPECT_EQ(position, 3u);
  ASSERT_NE(LL_Find(&l.list, 11, &position), nullptr);
  EXPECT_EQ(position, 1u);

  st_PPPP_Packet* p = LL_Remove(&l.list, 12);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->index, 12);
  LL_FreePacket(p);
  EXPECT_EQ(LL_Remove(&l.list, 12), nullptr);
  // With 12 gone the list is 10, 11, 14, 15, so position 3 is now 15 and no longer 14.
  p = LL_RemoveAt(&l.list, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->index, 15);
  LL_FreePacket(p);
  // Three packets remain, at positions 0 to 2, so 3 is past the end and gives null.
  EXPECT_EQ(LL_RemoveAt(&l.list, 3), nullptr);
  p = LL_RemoveAt(&l.list, 0);
  EXPECT_EQ(p->index, 10);
  LL_FreePacket(p);
  EXPECT_EQ(l.indexes(), (std::vector<int32_t>{11, 14}));
  EXPECT_EQ(l.list.bytes, 20u);

  LL_Init(&l.list, 65536);
  EXPECT_EQ(l.list.count, 0u);
  EXPECT_EQ(l.list.first, nullptr);
  EXPECT_EQ(l.list.bytes, 0u);
}

TEST(PacketList, AppendIgnoresIndexRange) {
  ListOwner l;
  const uint8_t byte = 1;
  for (int32_t i = 0; i < 30000; ++i) {
    // LL_Append skips the range check: 29999 is more than 21845 from the first index, and LL_Put
    // would refuse it.
    LL_Append(&l.list, LL_NewPacket(i, &byte, 1));
  }
  EXPECT_EQ(l.list.count, 30000u);
  EXPECT_EQ(l.list.last->index, 29999);
}

TEST(PacketList, AllocationFailureIsReported) {
  const uint8_t data[4] = {1, 2, 3, 4};
  // The allocator is passed in so that the test can make it fail. The result is then null, not a
  // half-built packet.
  EXPECT_EQ(LL_NewPacket(1, data, 4, [](size_t) -> void* { return nullptr; }), nullptr);
  st_PPPP_Packet* p = LL_NewPacket(1, data, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->sendTime, 0u);
  EXPECT_EQ(std::vector<uint8_t>(p->data, p->data + 4), std::vector<uint8_t>(data, data + 4));
  LL_FreePacket(p);
}

}  // namespace
