/*
 * Settles what happens to each datagram by random draws in the order loss, reorder, duplicate,
 * keeping at most one back until a later one passes or flush() takes it.
 */
#include "testbed/p2p-relay/LinkImpairment.h"

bool LinkImpairment::draw(double rate) {
  // A rate of 0 consumes no random number.
  return rate > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < rate;
}

std::vector<std::vector<uint8_t>> LinkImpairment::pass(std::vector<uint8_t> datagram) {
  std::vector<std::vector<uint8_t>> out;
  if (draw(rates_.loss)) {
    ++dropped_;
    return out;
  }
  if (!held_ && draw(rates_.reorder)) {
    held_ = std::move(datagram);
    return out;
  }
  const bool twice = draw(rates_.duplicate);
  out.push_back(datagram);
  if (twice) {
    out.push_back(datagram);
  }
  if (held_) {
    out.push_back(std::move(*held_));
    held_.reset();
  }
  return out;
}

std::optional<std::vector<uint8_t>> LinkImpairment::flush() {
  auto held = std::move(held_);
  // Moving from an optional leaves it engaged, so without the reset the slot would still look
  // occupied.
  held_.reset();
  return held;
}
