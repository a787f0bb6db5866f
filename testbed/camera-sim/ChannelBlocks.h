// Cuts the byte stream of a raw channel into whole blocks (4-byte head with
// the length in bits 0-23 and the type in byte 3, then the data). Bytes are
// added as they arrive; a block is handed out only once all of it is here,
// so a block whose data is still on its way waits for the rest instead of
// being taken cut short and the remainder read as the next head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace camsim {

class ChannelBlocks {
 public:
  struct Block {
    uint8_t type = 0;
    std::vector<uint8_t> data;
  };

  // Blocks longer than `maxData` are not kept: their bytes are dropped as
  // they come and counted in dropped().
  explicit ChannelBlocks(std::size_t maxData) : maxData_(maxData) {}

  void append(std::span<const uint8_t> bytes);
  // The next whole block, or nothing while it is incomplete.
  std::optional<Block> next();
  std::size_t held() const { return held_.size(); }
  std::size_t dropped() const { return dropped_; }

 private:
  std::size_t maxData_;
  std::vector<uint8_t> held_;
  std::size_t skipping_ = 0;  // bytes of an oversized block still to drop
  std::size_t dropped_ = 0;
};

}  // namespace camsim
