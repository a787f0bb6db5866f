/*
 * Two families of handle functions that turn a null handle into -1 and forward the rest to a
 * reader object. The RTSP reader is given a callback at creation for its frames, while the file
 * reader is asked for one frame per call. Each RTSP reader also holds one FFmpeg network
 * initialisation, taken at creation and given back at destruction.
 */
#include "sdk/media/TZ_MediaReader.h"

#include <new>

#include "sdk/media/CMediaFileReader.h"
#include "sdk/media/CRtspReader.h"
#include "sdk/media/TZ_MP4.h"

// Shares the MP4 writer's number and text, so a version change there shows here too.
int TZ_RtspReader_GetVersion(char* text, int length) { return TZMP4_GetVersion(text, length); }

int TZ_RtspReader_Create(CRtspReader** handle, RTSP_FRAME_CB callback, void* userData) {
  if (handle == nullptr) return -1;
  avformat_network_init();
  *handle = new (std::nothrow) CRtspReader(callback, userData);
  if (*handle == nullptr) {
    // No reader exists that TZ_RtspReader_Destroy could accept, so the initialisation made above
    // has to be undone here.
    avformat_network_deinit();
    return -1;
  }
  return 0;
}

int TZ_RtspReader_Open(CRtspReader* handle, const char* url) {
  return handle == nullptr ? -1 : handle->open(url);
}

int TZ_RtspReader_SetUrl(CRtspReader* handle, const char* url) {
  return handle == nullptr ? -1 : handle->setUrl(url);
}

int TZ_RtspReader_Close(CRtspReader* handle) { return handle == nullptr ? -1 : handle->close(); }

int TZ_RtspReader_Destroy(CRtspReader** handle) {
  if (handle == nullptr || *handle == nullptr) return -1;
  delete *handle;  // closes first
  *handle = nullptr;
  // Comes after the delete, because closing the reader may still need the network layer.
  avformat_network_deinit();
  return 0;
}

int TZ_MediaFile_GetVersion(char* text, int length) { return TZMP4_GetVersion(text, length); }

int TZ_MediaFile_Create(CMediaFileReader** handle) {
  if (handle == nullptr) return -1;
  *handle = new (std::nothrow) CMediaFileReader();
  return *handle == nullptr ? -1 : 0;
}

int TZ_MediaFile_Open(CMediaFileReader* handle, const char* path, tagMEDIA_FILE_INFO* info) {
  return handle == nullptr ? -1 : handle->open(path, info);
}

int TZ_MediaFile_Seek(CMediaFileReader* handle, int seconds) {
  return handle == nullptr ? -1 : handle->seek(seconds);
}

int TZ_MediaFile_ReadFrame(CMediaFileReader* handle, unsigned char* buffer, int capacity) {
  return handle == nullptr ? -1 : handle->readFrame(buffer, capacity);
}

int TZ_MediaFile_Close(CMediaFileReader* handle) {
  return handle == nullptr ? -1 : handle->close();
}

int TZ_MediaFile_Destroy(CMediaFileReader** handle) {
  if (handle == nullptr || *handle == nullptr) return -1;
  delete *handle;
  *handle = nullptr;
  return 0;
}
