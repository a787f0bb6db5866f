#include "testbed/camera-sim/AnnexB.h"

#include <optional>

namespace camsim {
namespace {

enum NalType : uint8_t { kSlice = 1, kIdr = 5, kSei = 6, kSps = 7, kPps = 8, kAud = 9 };

struct Nal {
  size_t begin;    // start of its start code
  size_t payload;  // first byte after the start code (the NAL header)
  size_t end;
};

// NAL units in order; a start code's leading zero (00 00 00 01) belongs to it.
std::vector<Nal> findNals(std::span<const uint8_t> s) {
  std::vector<Nal> nals;
  size_t i = 0;
  auto nextStart = [&](size_t from) -> std::optional<size_t> {
    for (size_t k = from; k + 3 <= s.size(); ++k) {
      if (s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1) return k;
    }
    return std::nullopt;
  };
  std::optional<size_t> at = nextStart(i);
  while (at) {
    const size_t begin = (*at > 0 && s[*at - 1] == 0) ? *at - 1 : *at;
    const size_t payload = *at + 3;
    std::optional<size_t> next = nextStart(payload);
    size_t end = s.size();
    if (next) end = (*next > payload && s[*next - 1] == 0) ? *next - 1 : *next;
    if (payload < end) nals.push_back({begin, payload, end});
    at = next;
  }
  return nals;
}

bool isVcl(uint8_t type) { return type >= kSlice && type <= kIdr; }

// Types that open a new access unit when they follow a picture.
bool startsUnit(uint8_t type) {
  return type == kAud || type == kSps || type == kPps || type == kSei || (type >= 14 && type <= 18);
}

void appendNal(std::vector<uint8_t>& to, std::span<const uint8_t> nalWithStartCode) {
  to.insert(to.end(), nalWithStartCode.begin(), nalWithStartCode.end());
}

}  // namespace

std::vector<AccessUnit> splitAccessUnits(std::span<const uint8_t> stream) {
  struct Building {
    std::vector<Nal> nals;
    bool hasPicture = false;
  };
  std::vector<Building> units(1);
  for (const Nal& nal : findNals(stream)) {
    const uint8_t type = stream[nal.payload] & 0x1F;
    // first_mb_in_slice is 0 exactly when its Exp-Golomb code is the single bit 1.
    const bool firstSlice =
        isVcl(type) && nal.payload + 1 < nal.end && (stream[nal.payload + 1] & 0x80) != 0;
    if (units.back().hasPicture && (startsUnit(type) || firstSlice)) units.emplace_back();
    units.back().nals.push_back(nal);
    if (isVcl(type)) units.back().hasPicture = true;
  }

  std::vector<AccessUnit> out;
  std::vector<uint8_t> lastSps;
  std::vector<uint8_t> lastPps;
  for (const Building& unit : units) {
    if (!unit.hasPicture) continue;  // parameter sets with no picture after them
    AccessUnit au;
    bool sps = false;
    bool pps = false;
    for (const Nal& nal : unit.nals) {
      const uint8_t type = stream[nal.payload] & 0x1F;
      const auto bytes = stream.subspan(nal.begin, nal.end - nal.begin);
      if (type == kSps) {
        sps = true;
        lastSps.assign(bytes.begin(), bytes.end());
      }
      if (type == kPps) {
        pps = true;
        lastPps.assign(bytes.begin(), bytes.end());
      }
      if (type == kIdr) au.key = true;
    }
    // A key unit without its own parameter sets gets the last ones, in their
    // order, in front of everything else it holds.
    const bool completeSets = !au.key || (sps && pps);
    if (!completeSets) {
      appendNal(au.bytes, lastSps);
      appendNal(au.bytes, lastPps);
    }
    for (const Nal& nal : unit.nals) {
      const uint8_t type = stream[nal.payload] & 0x1F;
      if (!completeSets && (type == kSps || type == kPps)) continue;
      appendNal(au.bytes, stream.subspan(nal.begin, nal.end - nal.begin));
    }
    out.push_back(std::move(au));
  }
  return out;
}

}  // namespace camsim
