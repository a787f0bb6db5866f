// Scales an I420 picture down to another I420 size with libswscale's fast
// bilinear filter. Drawing a large picture into a small view costs far less
// when the picture is scaled first and only the small result is converted
// and copied by the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

namespace camclient::session {

class PictureScaler {
 public:
  PictureScaler();
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // The scaled picture (tightly packed I420 of toWidth x toHeight, chroma
  // planes of ceil(w/2) x ceil(h/2)), or null when scaling failed. Valid
  // until the next call.
  const std::uint8_t* scale(const std::uint8_t* i420, int width, int height, int toWidth, int toHeight);

 private:
  struct ContextDeleter {
    void operator()(SwsContext* context) const;
  };
  std::unique_ptr<SwsContext, ContextDeleter> context_;
  int fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
  std::vector<std::uint8_t> output_;
};

}  // namespace camclient::session
