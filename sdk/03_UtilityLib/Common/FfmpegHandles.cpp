/*
 * Makes opened decoders and mono sample format converters, and hands each to the caller in an
 * owning handle, or returns null.
 */
#include "sdk/03_UtilityLib/Common/FfmpegHandles.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace tz::ffmpeg {

CodecContextPtr openDecoder(AVCodecID codecId) {
  const AVCodec* codec = avcodec_find_decoder(codecId);
  if (codec == nullptr) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) != 0) return nullptr;
  return context;
}

ResamplerPtr makeMonoFormatConverter(AVSampleFormat from, AVSampleFormat to, int sampleRate) {
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* swr = nullptr;
  // The output side comes before the input side in this call.
  if (swr_alloc_set_opts2(&swr, &mono, to, sampleRate, &mono, from, sampleRate, 0, nullptr) < 0)
    return nullptr;
  // Owned before swr_init, so a failure there frees it.
  ResamplerPtr converter(swr);
  if (swr_init(swr) < 0) return nullptr;
  return converter;
}

}  // namespace tz::ffmpeg
