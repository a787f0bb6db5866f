#pragma once
// Codec numbers of the device protocol, shared by the A/V head, the MP4
// writer's audio type and the readers' frame head.
enum E_AV_CODEC : int {
  E_AV_CODEC_UNKNOWN = 0,
  E_AV_CODEC_MJPEG = 1,
  E_AV_CODEC_H264 = 2,
  E_AV_CODEC_ADPCM = 256,
  E_AV_CODEC_G726 = 257,
  E_AV_CODEC_G711A = 258,
  E_AV_CODEC_AAC = 259,
  E_AV_CODEC_DATA = 512,
};
