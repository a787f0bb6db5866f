#pragma once
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sdk/03_UtilityLib/Common/FfmpegFormatHandles.h"

// One recording at a time into an "mp4" or "mov" file. The file is created
// and its header written with the first usable key frame; a writer that
// never got that far leaves nothing behind. The file is fragmented (a
// fragment per key frame, written out as it is made), so what came before a
// full disk or a killed process stays playable without the trailer. Every operation holds the
// writer's lock, so open and close may come from another thread than the
// frames.
class CMp4Writer {
 public:
  CMp4Writer() = default;
  CMp4Writer(const CMp4Writer&) = delete;
  CMp4Writer& operator=(const CMp4Writer&) = delete;
  ~CMp4Writer();

  int open(const char* path, int width, int height, int videoType, int sampleRate, int channels,
           int audioType);
  int addVideoFrame(const uint8_t* data, int offset, int size, int timestamp, int keyFrame);
  int addAudioFrame(const uint8_t* data, int offset, int64_t size, uint32_t timestamp);
  int close();

 private:
  struct Recording {
    std::string path;
    int width = 0;
    int height = 0;
    AVCodecID videoCodec = AV_CODEC_ID_H264;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;
    bool mp4 = true;
  };

  int makeContext();
  int closeLocked();
  void discardContext();
  int createFile();
  int writeHeader(std::span<const uint8_t> parameterSets, std::span<const uint8_t> keyFrame);
  int cutFirstFragmentWhenDue();
  void keepWholeFragments(int writeResult);
  int startH264(std::span<const uint8_t> frame, int timestamp, int keyFrame,
                std::span<const uint8_t>& packet);
  std::span<const uint8_t> withoutRepeatedParameterSets(std::span<const uint8_t> frame) const;
  int64_t elapsedMs(uint32_t timestamp) const;
  int64_t audioDuration(size_t bytes, int64_t pts) const;
  int writePacket(AVStream* stream, std::span<const uint8_t> data, int64_t pts, int64_t duration,
                  AVRational timeBase, bool key);

  std::mutex lock_;
  Recording recording_;
  tz::ffmpeg::OutputContextPtr context_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  bool open_ = false;
  bool headerWritten_ = false;
  bool firstFragmentPending_ = false;  // header written, the first fragment not yet on disk
  bool videoStarted_ = false;          // the tracks that have their first frame
  bool audioStarted_ = false;
  int64_t wholeFragmentsEnd_ = 0;  // file size after the last whole fragment; 0 before the first
  bool fileCreated_ = false;       // the file at the path is ours to remove
  uint32_t firstVideoTimestamp_ = 0;
  std::vector<uint8_t> headerParameterSets_;  // the SPS/PPS written as extra data
  int64_t lastVideoPts_ = 0;
  int64_t lastAudioPts_ = 0;
  int64_t lastAudioMs_ = -1;
};
