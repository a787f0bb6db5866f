#pragma once
// Owning handles for the FFmpeg objects the SDK's codec and media libraries keep.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace tz::ffmpeg {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct BufferUnref {
  void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

// A decoder of the codec, opened to decode on the calling thread (no frame
// threading, which would hold output back by a frame per thread); null when
// FFmpeg has no such decoder or cannot open it.
CodecContextPtr openDecoder(AVCodecID codecId);

// A resampler that only converts the sample format of mono audio (one rate
// on both sides); null when FFmpeg cannot make or initialise it.
ResamplerPtr makeMonoFormatConverter(AVSampleFormat from, AVSampleFormat to, int sampleRate);

}  // namespace tz::ffmpeg
