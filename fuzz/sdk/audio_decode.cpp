// Feeds arbitrary bytes to every decoder of the audio codec object and to
// the G.726 coder at each rate and coding, with an output capacity taken
// from the input: nothing may read or write outside the buffers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/codec_g726.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned char type = static_cast<unsigned char>(1 + data[0] % 4);
  const int capacity = (data[1] << 8) | data[2];
  const std::vector<std::uint8_t> input(data + 3, data + size);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(capacity));

  CAudioCodec* codec = nullptr;
  if (TZ_AudioCodec_Create(type, &codec) == 1) {
    // Two calls, so that bytes held by the first meet the second.
    for (int call = 0; call < 2; ++call) {
      int length = capacity;
      TZ_AudioCodec_Decode(codec, input.data(), static_cast<int>(input.size()), out.data(),
                           &length);
    }
    std::vector<std::uint8_t> framed(input.size() + 7);
    std::copy(input.begin(), input.end(), framed.begin() + 7);
    int length = capacity;
    TZ_AudioCodec_DecodeAAC(codec, 0, 8000, framed.data(), 0, static_cast<int>(input.size()),
                            out.data(), 0, &length);
    TZ_AudioCodec_Destroy(&codec);
  }

  g726_state* state = nullptr;
  if (g726_state_create(data[0] >> 6, (data[0] >> 4) % 3, &state) == 1) {
    int length = capacity;
    g726_decode(state, input.data(), static_cast<int>(input.size()), out.data(), &length);
    length = capacity;
    g726_encode(state, input.data(), static_cast<int>(input.size()), out.data(), &length);
    g726_state_destroy(&state);
  }
  return 0;
}
