#pragma once
// G.726 ADPCM coder at 16, 24, 32 and 40 kbit/s with a small state API.
// Code words are packed in groups of four bytes (see g726_pack). Samples on
// the PCM side are G.711 mu-law or A-law bytes, or signed 16-bit host-order
// linear samples.

#include <cstdint>

// Bit rule (the rate).
enum : unsigned char {
  G726_16 = 0,  // 2-bit code words, 16 per group
  G726_24 = 1,  // 3-bit code words, 10 per group
  G726_32 = 2,  // 4-bit code words, 8 per group
  G726_40 = 3,  // 5-bit code words, 6 per group
};

// Coding of the PCM side.
enum : unsigned char {
  AUDIO_ENCODING_ULAW = 0,
  AUDIO_ENCODING_ALAW = 1,
  AUDIO_ENCODING_LINEAR = 2,
};

struct g726_state;

// 1 with *state holding a new coder at its initial values; 0 for a bit rule
// above 3, a coding above 2, a null address or no memory.
int g726_state_create(unsigned char bitRule, unsigned char coding, g726_state** state);

// Frees the state and sets *state to null; 0 for a null address, else 1.
int g726_state_destroy(g726_state** state);

// Codes the samples of input (length bytes) into whole groups of code words.
// *outLength holds the capacity of output on entry and the bytes written
// (4 per group) on return. Returns the input bytes read; 0 for missing
// arguments or no sample; -1 when the groups would not fit the capacity
// (nothing is coded then). A trailing partial group is completed with
// silence.
int g726_encode(g726_state* state, const unsigned char* input, int length, unsigned char* output,
                int* outLength);

// Decodes packed code words. At 16 and 32 kbit/s every byte is decoded, at 24
// and 40 kbit/s every complete group. *outLength holds the capacity on entry
// and the bytes written on return (2 per sample for linear coding, 1 for
// mu-law and A-law). Returns the input bytes consumed; 0 for missing
// arguments or empty input; -1 when the samples would not fit.
int g726_decode(g726_state* state, const unsigned char* input, int length, unsigned char* output,
                int* outLength);

// Packs one group of count code words of bitsPerWord bits (16 x 2, 10 x 3,
// 8 x 4 or 6 x 5) into the 4 bytes at output, first word first, most
// significant bits first. Returns 4, or 0 for another combination or a null
// pointer.
int g726_pack(unsigned char* output, const unsigned char* codeWords, int count, int bitsPerWord);
