/*
 * Turns H.264 with length fields into the start-code form. parseAvccConfig yields the length size
 * and spans that point into the record, so its bytes must outlive the AvccConfig; the append
 * functions then copy units into a MediaFrameWriter. When one of them returns false, units
 * appended before the failure stay in the writer.
 */
#include "sdk/media/H264Avcc.h"

namespace tz::media {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

// Reads count length-prefixed (16-bit) units at pos.
bool readUnits(std::span<const uint8_t> record, size_t& pos, int count,
               std::vector<std::span<const uint8_t>>& out) {
  for (int i = 0; i < count; ++i) {
    // pos stays at or below record.size(), so the unsigned subtraction cannot wrap.
    if (record.size() - pos < 2) return false;
    const size_t length = (size_t{record[pos]} << 8) | record[pos + 1];
    pos += 2;
    if (length == 0 || record.size() - pos < length) return false;
    out.push_back(record.subspan(pos, length));
    pos += length;
  }
  return true;
}

}  // namespace

AvccResult parseAvccConfig(std::span<const uint8_t> record, AvccConfig& config) {
  config = AvccConfig{};
  if (record.empty() || record[0] != 1) return AvccResult::NotAvcc;
  if (record.size() < 7) return AvccResult::Malformed;
  // The low two bits hold the size minus one: 0xFF gives 3 + 1 = 4.
  config.lengthSize = (record[4] & 3) + 1;
  size_t pos = 6;
  if (!readUnits(record, pos, record[5] & 0x1F, config.sps) || config.sps.empty())
    return AvccResult::Malformed;
  if (pos >= record.size()) return AvccResult::Malformed;
  const int ppsCount = record[pos++];
  // At least one SPS is required, but a PPS count of 0 is accepted.
  if (!readUnits(record, pos, ppsCount, config.pps)) return AvccResult::Malformed;
  return AvccResult::Ok;
}

bool appendParameterSets(MediaFrameWriter& writer, const AvccConfig& config) {
  for (const auto* units : {&config.sps, &config.pps}) {
    for (const auto unit : *units) {
      if (!writer.append(kStartCode) || !writer.append(unit)) return false;
    }
  }
  return true;
}

bool appendSampleAsAnnexB(MediaFrameWriter& writer, std::span<const uint8_t> sample,
                          int lengthSize) {
  size_t pos = 0;
  while (pos < sample.size()) {
    if (sample.size() - pos < static_cast<size_t>(lengthSize)) return false;
    // Big-endian: the field 00 00 01 02 gives 258.
    size_t length = 0;
    for (int i = 0; i < lengthSize; ++i)
      length = (length << 8) | sample[pos + static_cast<size_t>(i)];
    pos += static_cast<size_t>(lengthSize);
    if (sample.size() - pos < length) return false;
    if (!writer.append(kStartCode) || !writer.append(sample.subspan(pos, length))) return false;
    pos += length;
  }
  return true;
}

}  // namespace tz::media
