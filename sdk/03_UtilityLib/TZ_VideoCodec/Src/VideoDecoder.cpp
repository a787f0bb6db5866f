/*
 * Runs an FFmpeg decoder synchronously, one packet per decode() call. The data is copied into a
 * padded, reference-counted buffer, sent, and at most one frame is taken back into frame_, where
 * it is checked before decode() returns true. picture() and copyI420() read that frame, so they
 * may be called only after a successful decode() and before the next one.
 */
#include "sdk/03_UtilityLib/TZ_VideoCodec/Src/VideoDecoder.h"

#include <cstring>

namespace tz::video {

CVideoDecoder::CVideoDecoder(AVCodecID codecId) {
  context_ = ffmpeg::openDecoder(codecId);
  if (!context_) return;
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  // If any of the three objects is missing, opened_ stays false and decode() refuses all data.
  opened_ = packet_ != nullptr && frame_ != nullptr;
}

// Hands the data to the decoder from a padded buffer of our own, reused
// while the decoder keeps no reference to it.
bool CVideoDecoder::sendPacket(std::span<const std::uint8_t> data) {
  const size_t needed = data.size() + AV_INPUT_BUFFER_PADDING_SIZE;
  // The buffer is writable only while ours is the sole reference; if the decoder still holds one,
  // a new buffer is taken and the old lives on until released. The extra half avoids reallocating
  // for slightly larger packets: needing 10000 bytes allocates 15000.
  if (!input_ || !av_buffer_is_writable(input_.get()) ||
      static_cast<size_t>(input_->size) < needed) {
    input_.reset(av_buffer_alloc(needed + needed / 2));
    if (!input_) return false;
  }
  std::memcpy(input_->data, data.data(), data.size());
  // FFmpeg's bit readers may read past the end of the data, so the padding must exist and be zero.
  std::memset(input_->data + data.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
  packet_->buf = av_buffer_ref(input_.get());
  if (packet_->buf == nullptr) return false;
  packet_->data = input_->data;
  packet_->size = static_cast<int>(data.size());
  int sent = avcodec_send_packet(context_.get(), packet_.get());
  if (sent == AVERROR(EAGAIN)) {
    // A picture is still waiting: it is superseded by this packet's.
    av_frame_unref(frame_.get());
    avcodec_receive_frame(context_.get(), frame_.get());
    sent = avcodec_send_packet(context_.get(), packet_.get());
  }
  // Drops the packet's reference, without which the buffer could not be reused next time.
  av_packet_unref(packet_.get());
  return sent == 0;
}

bool CVideoDecoder::acceptable(const AVFrame& frame) const {
  // Both formats have the same plane layout and differ only in sample range.
  const bool planar420 = frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P;
  const bool damaged = frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
  return planar420 && !damaged && frame.width > 0 && frame.height > 0;
}

bool CVideoDecoder::decode(std::span<const std::uint8_t> data) {
  if (!opened_ || data.empty() ||
      data.size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
    return false;
  }
  av_frame_unref(frame_.get());
  if (!sendPacket(data)) return false;
  // Also the path for a decoder that needs more data before it can give a picture.
  if (avcodec_receive_frame(context_.get(), frame_.get()) != 0) return false;
  if (!acceptable(*frame_)) {
    av_frame_unref(frame_.get());
    return false;
  }
  return true;
}

PlanarPicture CVideoDecoder::picture() const {
  const AVFrame& f = *frame_;
  return PlanarPicture{f.data[0],     f.data[1],     f.data[2], f.linesize[0],
                       f.linesize[1], f.linesize[2], f.width,   f.height};
}

void CVideoDecoder::copyI420(std::uint8_t* out) const {
  const PlanarPicture p = picture();
  const int chromaWidth = chromaSize(p.width);
  const int chromaHeight = chromaSize(p.height);
  // out is captured by reference, so each plane starts where the previous one ended. A 5 x 3
  // picture writes 15 + 6 + 6 = 27 bytes, the same as i420Size.
  const auto copyPlane = [&out](const std::uint8_t* plane, int stride, int width, int height) {
    if (stride == width) {
      std::memcpy(out, plane, static_cast<size_t>(width) * static_cast<size_t>(height));
      out += static_cast<size_t>(width) * static_cast<size_t>(height);
      return;
    }
    // A stride differing from the width means the rows are not contiguous, so they are copied one
    // at a time.
    for (int row = 0; row < height; ++row) {
      std::memcpy(out, plane + static_cast<std::ptrdiff_t>(row) * stride,
                  static_cast<size_t>(width));
      out += width;
    }
  };
  copyPlane(p.y, p.yStride, p.width, p.height);
  copyPlane(p.u, p.uStride, chromaWidth, chromaHeight);
  copyPlane(p.v, p.vStride, chromaWidth, chromaHeight);
}

}  // namespace tz::video
