/*
 * Cuts a stream that arrives in pieces of any size into whole blocks: append() collects bytes, and
 * next() is called until it returns nothing.
 */
#include "testbed/camera-sim/ChannelBlocks.h"

#include <algorithm>
#include <cstring>

#include "sdk/tz/TZ_BlockHead.h"

namespace camsim {

// Bytes still owed to a dropped block go first, or its data would be read as a head.
void ChannelBlocks::append(std::span<const uint8_t> bytes) {
  const std::size_t skip = std::min(skipping_, bytes.size());
  skipping_ -= skip;
  held_.insert(held_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
}

std::optional<ChannelBlocks::Block> ChannelBlocks::next() {
  while (held_.size() >= APPT_HEAD_SIZE) {
    APPT_HEAD head = 0;
    std::memcpy(&head, held_.data(), sizeof head);
    const std::size_t length = apptHeadLength(head);
    if (length > maxData_) {
      // Too long to keep: dropped, what is here now and the rest as it comes.
      ++dropped_;
      // With a 4-byte head, a length of 150 over the limit and 50 bytes held, here is 50 and
      // skipping_ becomes 104.
      const std::size_t here = std::min(held_.size(), APPT_HEAD_SIZE + length);
      skipping_ = APPT_HEAD_SIZE + length - here;
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(here));
      continue;
    }
    if (held_.size() < APPT_HEAD_SIZE + length) return std::nullopt;
    Block block;
    block.type = apptHeadType(head);
    const auto begin = held_.begin() + APPT_HEAD_SIZE;
    block.data.assign(begin, begin + static_cast<std::ptrdiff_t>(length));
    held_.erase(held_.begin(), begin + static_cast<std::ptrdiff_t>(length));
    return block;
  }
  return std::nullopt;
}

}  // namespace camsim
