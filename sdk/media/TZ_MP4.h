#pragma once
// The MP4 writer's C-style surface: records H.264 (or Motion JPEG) frames and
// one optional audio stream to an "mp4" or "mov" file without re-encoding.
#include <cstdint>

class CMp4Writer;

// Version number 0x1000700; with a buffer of more than 220 bytes also the
// version text.
int TZMP4_GetVersion(char* text, int length);
int TZMP4_Create(CMp4Writer** handle);
// Ends a recording still open (as a close would) and deletes the writer.
int TZMP4_Destroy(CMp4Writer** handle);
// videoType: 1 Motion JPEG, 2..259 H.264. audioType: 0 or less none, 256 IMA
// ADPCM, 257 G.726, 258 G.711 A-law, 259 AAC (frames with ADTS headers).
int TZMP4_OpenMp4File(CMp4Writer* handle, const char* path, int width, int height, int videoType,
                      int audioSampleRate, int audioChannels, int audioType);
// H.264 frames in Annex B form; keyFrame 1 for a key frame. Timestamps in ms.
int TZMP4_AddVideoFrame(CMp4Writer* handle, const unsigned char* data, int offset, int size,
                        int timestamp, int keyFrame);
int TZMP4_AddAudioFrame(CMp4Writer* handle, const unsigned char* data, int offset, int64_t size,
                        unsigned int timestamp);
int TZMP4_CloseMp4File(CMp4Writer* handle);
// Writes a 7-byte ADTS header for rawLength bytes of AAC (one channel) and
// the raw data behind it; the rate index is looked up once and kept in
// *rateIndex. rawLength + 7, or -1.
int TZMP4_MakeADTSHeader(int* rateIndex, unsigned char* out, int sampleRate,
                         const unsigned char* raw, int offset, int rawLength);
