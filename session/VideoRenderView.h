// Draws decoded I420 pictures. The widget owns an SDL software renderer on
// an SDL surface the size of the widget in device pixels and a streaming
// IYUV texture; each picture is rendered into the surface, whose pixels the
// widget paints as an image. Qt overlays above it stay translucent and the
// picture can be grabbed like any widget.
//
// All calls but submitPicture() belong to the GUI thread; submitPicture()
// may come from one other thread at a time (the pipeline's render loop),
// which must stop calling it before the view is destroyed.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "session/PictureMailbox.h"
#include "session/PictureScaler.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace camclient::session {

class VideoRenderView : public QWidget {
  Q_OBJECT

 public:
  // Widgets larger than this (in device pixels per side) are drawn at this size.
  static constexpr int kMaxSurfaceSide = 8192;

  explicit VideoRenderView(QWidget* parent = nullptr);
  ~VideoRenderView() override;

  // Draws one picture: the Y plane of width x height bytes, then the U and V
  // planes of ceil(width/2) x ceil(height/2) bytes each. No data and a size
  // of 0 x 0 draws the last picture again.
  void PresentFrameData(const std::uint8_t* data, int width, int height);
  // The area the picture is fitted into (letter-boxed into the widget).
  void setVideoAreaSize(int width, int height);
  // Clears the area to black.
  void cleanPlayer();
  // While set, pictures are dropped.
  void videoSholdStopRender(bool stop);
  // Releases the renderer, texture and surface; later pictures are dropped.
  void quitPlayer();

  // Any thread: copies a picture for drawing on the GUI thread. At most one
  // draw waits; a newer picture replaces a waiting one. The tag comes back
  // to the painted handler.
  void submitPicture(std::span<const std::uint8_t> i420, int width, int height,
                     std::uint64_t tag = 0);

  struct Stats {
    std::uint64_t presented = 0;       // pictures drawn into the surface
    std::uint64_t replaced = 0;        // submitted pictures replaced by newer ones before drawing
    std::uint64_t droppedStopped = 0;  // dropped while rendering was stopped
    std::uint64_t droppedInvalid = 0;  // refused: bad size, missing planes or no texture
    std::uint64_t texturesCreated =
        0;  // drawing set-ups made, a texture or a scaler (one per drawn size)
  };
  Stats stats() const;

  int showWidth() const { return showWidth_; }
  int showHeight() const { return showHeight_; }
  // The scale SDL applies from the video area to the surface.
  float renderScale() const;

  // Called after each paint that showed a newly drawn picture, with the tag
  // it was submitted with (0 for PresentFrameData): for latency figures.
  void setPicturePaintedHandler(std::function<void(std::uint64_t tag)> handler) {
    paintedHandler_ = std::move(handler);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeSurface();
  void releaseSdl();
  bool ensureTexture(int width, int height);
  bool drawIntoSurface(const std::uint8_t* data, int width, int height);
  bool drawIntoSurface(const MailboxPicture& picture);
  void presentPicture(const MailboxPicture& picture);
  bool takesPictures();
  void countPresent(bool drawn);
  QRect areaInSurface() const;
  std::uint8_t* surfacePixel(QPoint at) const;
  void clearOutside(const QRect& area);
  void applyVideoArea();
  QSize drawnArea() const;
  void drawPending();

  SDL_Surface* sdlSurface_ = nullptr;
  SDL_Renderer* SdlRender = nullptr;
  SDL_Texture* SdlTexture = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  bool videoShouldStopRender = false;
  bool quit_ = false;
  int showWidth_ = 0;
  int showHeight_ = 0;
  bool newPictureSincePaint_ = false;
  PictureMailbox mailbox_;
  PictureScaler scaler_;  // GUI thread
  // The last picture went straight into the surface (not through the texture).
  bool lastDrawnDirect_ = false;
  std::vector<std::uint8_t> clearedPixels_;  // the surface as it was before a clear
  // The submitting thread's scaler, its picture buffer and the drawn area it scales to.
  std::mutex submitMutex_;
  PictureScaler submitScaler_;
  MailboxPicture submitting_;
  std::atomic<int> areaWidth_{kMaxSurfaceSide};
  std::atomic<int> areaHeight_{kMaxSurfaceSide};
  MailboxPicture current_;  // the last submitted picture, redrawn after a resize
  Stats stats_;
  std::uint64_t drawnTag_ = 0;
  std::function<void(std::uint64_t)> paintedHandler_;
};

}  // namespace camclient::session
