#pragma once
// Audio codec library of the device SDK: one object type serving IMA ADPCM
// (type 1), G.726 at 16 kbit/s (type 2), G.711 A-law (type 3) and AAC LC
// mono with ADTS framing (type 4). PCM is signed 16-bit, host byte order,
// mono. No threads, no locks: an object is used by one thread at a time.
//
// Every encode and decode call takes the capacity of its output through the
// output-length address and refuses output that would not fit with
// TZ_AUDIO_OUTPUT_TOO_SMALL.

struct CAudioCodec;

enum : unsigned char {
  TZ_AUDIO_IMA_ADPCM = 1,
  TZ_AUDIO_G726 = 2,
  TZ_AUDIO_G711A = 3,
  TZ_AUDIO_AAC = 4,
};

enum : int {
  TZ_AUDIO_ERROR = -1,             // bad call (AAC: no length address, input too long), no frame
  TZ_AUDIO_STAGING_OVERFLOW = -2,  // held plus new AAC bytes exceed the staging buffer
  TZ_AUDIO_RESAMPLER_FAILED = -5,
  TZ_AUDIO_CONVERSION_FAILED = -6,
  TZ_AUDIO_OUTPUT_TOO_SMALL = -7,
  TZ_AUDIO_UNKNOWN_RATE = -10,
};

// 0x1000008; writes the version text when text is not null and length > 220.
unsigned int TZ_AudioCodec_GetVersion(char* text, int length);

// 1 with *handle set to a new codec of the type (1..4); 0 otherwise.
int TZ_AudioCodec_Create(unsigned char type, CAudioCodec** handle);

// Destroys the codec *handle points to and clears *handle.
void TZ_AudioCodec_Destroy(CAudioCodec** handle);

// Encodes length bytes of PCM. *outLength: capacity in, bytes written out.
//   type 1: 1, length / 4 bytes;   type 2: 1, G.726 16 kbit/s code groups;
//   type 3: 1, length / 2 bytes;   type 4: PCM is collected in 2048-byte
//   blocks of 16 kHz; 1 with an ADTS frame (or nothing yet), 0 when the
//   encoder gave no packet, -1 for more than 2048 bytes or no length address.
// 0 for a null handle, input or output.
int TZ_AudioCodec_Encode(CAudioCodec* handle, const unsigned char* pcm, int length,
                         unsigned char* output, int* outLength);

// Decodes length bytes to PCM. *outLength: capacity in, PCM bytes written
// out (left as it was for -5, -6 and -7).
//   type 1: 1, 4 x length bytes;   type 2: input bytes consumed;
//   type 3: 1, 2 x length bytes;   type 4: input bytes consumed, or -1, -2,
//   -5, -6, -7.
// 0 for a null handle, data or output.
int TZ_AudioCodec_Decode(CAudioCodec* handle, const unsigned char* data, int length,
                         unsigned char* output, int* outLength);

// Decodes the data at buffer + offset. With headerPresent 0 the raw frame of
// rawLength bytes lies at buffer + offset + 7 and a 7-byte ADTS header for
// sampleRate (looked up on the first such call and kept) is written in front
// of it; -10 when the rate is not an ADTS rate. Otherwise rawLength bytes are
// decoded as they are. The PCM goes to output + outOffset; *outLength is the
// capacity of the whole output buffer in, and the PCM bytes written out.
int TZ_AudioCodec_DecodeAAC(CAudioCodec* handle, unsigned char headerPresent, int sampleRate,
                            unsigned char* buffer, int offset, int rawLength, unsigned char* output,
                            int outOffset, int* outLength);

// Fills the 7 bytes at header: ADTS, no CRC, AAC LC, one channel, the given
// sampling-rate index (0..12) and frame length (header included).
void TZ_AudioCodec_MakeADTSHeader(unsigned char* header, int rateIndex, int frameLength);
