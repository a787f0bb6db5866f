// What the relay does to each datagram it forwards: drop it, send it twice,
// or hold it back and send it after the next one of the same direction. Each
// switch is a probability; a seed makes a run repeatable.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

struct ImpairmentRates {
  double loss = 0;  // 0..1
  double duplicate = 0;
  double reorder = 0;
};

class LinkImpairment {
 public:
  LinkImpairment(ImpairmentRates rates, uint32_t seed) : rates_(rates), random_(seed) {}

  // The datagrams to send now, in order, for one that arrived (none when it
  // is dropped or held back).
  std::vector<std::vector<uint8_t>> pass(std::vector<uint8_t> datagram);
  // A datagram held back, to be sent when the link falls quiet.
  std::optional<std::vector<uint8_t>> flush();

  uint64_t dropped() const { return dropped_; }

 private:
  bool draw(double rate);

  ImpairmentRates rates_;
  std::mt19937 random_;
  std::optional<std::vector<uint8_t>> held_;
  uint64_t dropped_ = 0;
};
