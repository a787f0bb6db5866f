#pragma once
// Owning handles for the libavformat objects the media library keeps, beside
// the codec-level owners they are used with.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <memory>

#include "sdk/03_UtilityLib/Common/FfmpegHandles.h"

namespace tz::ffmpeg {

// An input opened with avformat_open_input.
struct InputContextClose {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context; its file, when one is open, is closed with it.
struct OutputContextFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb != nullptr && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextClose>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextFree>;

// An option dictionary, freed with its owner.
class Dictionary {
 public:
  Dictionary() = default;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  ~Dictionary() { av_dict_free(&dict_); }
  void set(const char* key, const char* value) { av_dict_set(&dict_, key, value, 0); }
  AVDictionary** address() { return &dict_; }
  const AVDictionary* get() const { return dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace tz::ffmpeg
