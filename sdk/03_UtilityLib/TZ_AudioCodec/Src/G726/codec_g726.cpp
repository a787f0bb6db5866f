/*
 * Wraps the per-sample coder in a buffer API. Encoding reads PCM samples, codes them in order and
 * packs each full set of code words into a 4-byte big-endian group; decoding unpacks and writes
 * PCM back. The rate and PCM coding are fixed at creation, while the coder state runs on from call
 * to call, so one state serves one stream in one direction. Both calls check the output capacity
 * before coding anything, so a refused call leaves the stream position unchanged.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/codec_g726.h"

#include <cstring>
#include <new>

#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/G711.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/G726Coder.h"

struct g726_state {
  tz::g726::CoderState coder;
  const tz::g726::Rate* rate = nullptr;
  tz::g726::PcmCoding coding = tz::g726::PcmCoding::Linear;
};

namespace {

using tz::g726::PcmCoding;

constexpr int kGroupBytes = 4;

int bytesPerSample(PcmCoding coding) { return coding == PcmCoding::Linear ? 2 : 1; }

int readSample(const unsigned char* input, int index, PcmCoding coding) {
  switch (coding) {
    case PcmCoding::Ulaw:
      return tz::g711::ulawToLinear(input[index]);
    case PcmCoding::Alaw:
      return tz::g711::alawToLinear(input[index]);
    case PcmCoding::Linear:
      break;
  }
  // Copied bytewise because the caller's buffer need not be aligned for 16-bit access.
  std::int16_t sample;
  std::memcpy(&sample, input + 2 * index, 2);
  return sample;
}

void writeSample(unsigned char* output, int index, int value, PcmCoding coding) {
  if (coding == PcmCoding::Linear) {
    std::int16_t sample = static_cast<std::int16_t>(value);
    std::memcpy(output + 2 * index, &sample, 2);
  } else {
    output[index] = static_cast<unsigned char>(value);
  }
}

// The code words of one 4-byte group, first word first.
void unpackGroup(const unsigned char* group, int count, int bits, unsigned char* words) {
  // The words sit right-justified in the 32 bits. Ten 3-bit words take 30 bits, so the first is at
  // shift 27 and the top two bits are ignored.
  std::uint32_t packed = (std::uint32_t(group[0]) << 24) | (std::uint32_t(group[1]) << 16) |
                         (std::uint32_t(group[2]) << 8) | group[3];
  const std::uint32_t mask = (1u << bits) - 1;
  for (int i = 0; i < count; ++i) {
    words[i] = static_cast<unsigned char>((packed >> (bits * (count - 1 - i))) & mask);
  }
}

bool validArguments(const g726_state* state, const unsigned char* input, int length,
                    const unsigned char* output, const int* outLength) {
  return state != nullptr && input != nullptr && output != nullptr && outLength != nullptr &&
         length > 0;
}

}  // namespace

int g726_state_create(unsigned char bitRule, unsigned char coding, g726_state** state) {
  // On failure *state is left as it was. The range check has to come first, because rateOf masks
  // the rule and would accept larger values.
  if (state == nullptr || bitRule > G726_40 || coding > AUDIO_ENCODING_LINEAR) return 0;
  auto* made = new (std::nothrow) g726_state;
  if (made == nullptr) return 0;
  made->rate = &tz::g726::rateOf(bitRule);
  made->coding = static_cast<PcmCoding>(coding);
  *state = made;
  return 1;
}

int g726_state_destroy(g726_state** state) {
  if (state == nullptr) return 0;
  delete *state;
  *state = nullptr;
  return 1;
}

int g726_pack(unsigned char* output, const unsigned char* codeWords, int count, int bitsPerWord) {
  if (output == nullptr || codeWords == nullptr || bitsPerWord < 2 || bitsPerWord > 5) return 0;
  // Word sizes 2 to 5 map to bit rules 0 to 3, so count must be exactly the group size of that
  // rate.
  if (tz::g726::rateOf(static_cast<std::uint8_t>(bitsPerWord - 2)).wordsPerGroup != count) return 0;
  const unsigned mask = (1u << bitsPerWord) - 1;
  std::uint32_t packed = 0;
  // The first word ends up highest: the 4-bit words 1 to 8 become 0x12345678, stored as 12 34 56
  // 78.
  for (int i = 0; i < count; ++i) packed = (packed << bitsPerWord) | (codeWords[i] & mask);
  output[0] = static_cast<unsigned char>(packed >> 24);
  output[1] = static_cast<unsigned char>(packed >> 16);
  output[2] = static_cast<unsigned char>(packed >> 8);
  output[3] = static_cast<unsigned char>(packed);
  return kGroupBytes;
}

int g726_encode(g726_state* state, const unsigned char* input, int length, unsigned char* output,
                int* outLength) {
  if (outLength == nullptr) return 0;
  // The capacity must be read before the same variable is cleared for the early returns.
  const int capacity = *outLength;
  *outLength = 0;
  if (!validArguments(state, input, length, output, outLength)) return 0;
  const tz::g726::Rate& rate = *state->rate;
  const int samples = length / bytesPerSample(state->coding);
  if (samples == 0) return 0;
  // Rounds up to whole groups: 20 samples at 16 kbit/s need 2 groups, 8 bytes. The padding also
  // advances the coder state, so a stream fed in pieces stays continuous only if each piece but
  // the last fills its groups.
  const int groups = (samples + rate.wordsPerGroup - 1) / rate.wordsPerGroup;
  // Dividing the capacity avoids an overflow in groups * 4.
  if (capacity < 0 || groups > capacity / kGroupBytes) return -1;

  unsigned char words[16];
  for (int g = 0; g < groups; ++g) {
    for (int w = 0; w < rate.wordsPerGroup; ++w) {
      const int index = g * rate.wordsPerGroup + w;
      // Samples past the input's end are coded as silence.
      const int sample = index < samples ? readSample(input, index, state->coding) : 0;
      words[w] = static_cast<unsigned char>(tz::g726::encodeSample(state->coder, rate, sample));
    }
    g726_pack(output + g * kGroupBytes, words, rate.wordsPerGroup, rate.bits);
  }
  *outLength = groups * kGroupBytes;
  return samples * bytesPerSample(state->coding);
}

int g726_decode(g726_state* state, const unsigned char* input, int length, unsigned char* output,
                int* outLength) {
  if (outLength == nullptr) return 0;
  const int capacity = *outLength;
  *outLength = 0;
  if (!validArguments(state, input, length, output, outLength)) return 0;
  const tz::g726::Rate& rate = *state->rate;
  // 2 and 4 bits divide a byte, so every byte decodes on its own; 3 and 5
  // bits need whole groups.
  const bool byteAligned = 8 % rate.bits == 0;
  // At 24 and 40 kbit/s a tail shorter than 4 bytes is left for the caller to pass again: of 10
  // bytes 8 are consumed, and 3 bytes alone return 0.
  const int consumed = byteAligned ? length : length / kGroupBytes * kGroupBytes;
  const int words =
      byteAligned ? consumed * 8 / rate.bits : consumed / kGroupBytes * rate.wordsPerGroup;
  const int width = bytesPerSample(state->coding);
  if (capacity < 0 || words > capacity / width) return -1;

  unsigned char group[16];
  int written = 0;
  for (int pos = 0; pos < consumed;) {
    int count;
    if (byteAligned) {
      count = 8 / rate.bits;
      // The byte goes in the top of a zero-filled group, so its words come out first; the loop
      // below takes just those count words, two at 32 kbit/s.
      unsigned char padded[kGroupBytes] = {input[pos], 0, 0, 0};
      unpackGroup(padded, rate.wordsPerGroup, rate.bits, group);
      pos += 1;
    } else {
      count = rate.wordsPerGroup;
      unpackGroup(input + pos, count, rate.bits, group);
      pos += kGroupBytes;
    }
    for (int i = 0; i < count; ++i) {
      const int value = tz::g726::decodeSample(state->coder, rate, group[i], state->coding);
      writeSample(output, written++, value, state->coding);
    }
  }
  *outLength = written * width;
  return consumed;
}
