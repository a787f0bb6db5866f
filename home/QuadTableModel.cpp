#include "home/QuadTableModel.h"

#include <charconv>

namespace camclient::home {

namespace {

constexpr std::size_t kNameKeyLength = 3;

// The slot of a stored slot text; none unless it is a whole number 1 to 4.
std::optional<std::int64_t> slotOf(const std::string& text) {
  std::int64_t slot = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), slot);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (slot < singleCameraModel::kFirstSlot || slot > singleCameraModel::kLastSlot)
    return std::nullopt;
  return slot;
}

}  // namespace

QuadTableModel::QuadTableModel(std::string timeStamp, const StoredGroup& group)
    : timeStamp_(std::move(timeStamp)) {
  for (const auto& [key, value] : group) {
    if (key.size() == kNameKeyLength) {
      groupName_ = value;
    } else if (const auto slot = slotOf(value)) {
      cameraList_.emplace_back(key, *slot);
    }
  }
}

}  // namespace camclient::home
