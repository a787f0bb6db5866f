// Sending on a camera's channels: command messages and talk frames on
// channel 0, blocks on channel 1, and the framed reads of channel 1.
#include <algorithm>
#include <cstring>

#include "sdk/device/DeviceLayer.h"
#include "sdk/tz/TZ_API.h"

namespace tz::device {
namespace {

// What a channel-1 call needs of a connection, copied under the table mutex
// so that the call never touches a record that a disconnect may free.
struct ChannelOneTarget {
  int32_t handle = -1;
  bool encrypt = false;
  uint8_t key[256] = {};
  size_t keyLength = 0;
};

// Copies handle and key under the table mutex and lets go of it on return, so the channel-1 calls
// below can wait without holding up the table. A device that is unknown and one whose session is
// closed both give APP_ERR_NO_SUCH_DEVICE here, whereas APP_send tells them apart.
int findChannelOneTarget(const char* did, ChannelOneTarget& target) {
  DeviceLayer& l = layer();
  if (!l.initialised) return APP_ERR_NOT_INITIALIZED;
  if (did == nullptr) return APP_ERR_INVALID_PARAMETER;
  std::lock_guard lock(l.tableMutex);
  tagAPP_CONNECT* conn = findConnection(did);
  if (conn == nullptr || conn->hSessionHandle < 0) return APP_ERR_NO_SUCH_DEVICE;
  target.handle = conn->hSessionHandle;
  target.encrypt = conn->nEncryMethodOfAV == 1 && conn->hasKey();
  if (target.encrypt) {
    target.keyLength = static_cast<size_t>(conn->nKeyLen);
    std::memcpy(target.key, conn->Key, target.keyLength);
  }
  return 0;
}

// The data bytes a frame's head announces, when they lie inside the frame.
bool frameDataSize(const uint8_t* frame, int length, const char* magic, uint32_t& dataSize) {
  if (length < APP_HEAD_SIZE) return false;
  // The caller's `magic` picks the head layout; the frame's own first bytes are not looked at.
  if (std::memcmp(magic, APP_MAGIC_MSG, 4) == 0) {
    MSG_HEAD head;
    std::memcpy(&head, frame, sizeof head);
    dataSize = head.nMsgSize;
  } else {
    tagAVHead head;
    std::memcpy(&head, frame, sizeof head);
    if (head.nDataSize < 0) return false;
    dataSize = static_cast<uint32_t>(head.nDataSize);
  }
  // The subtraction cannot go negative after the length check above. With the 48-byte head, a
  // frame of 100 bytes may announce up to 52; announcing fewer is accepted too.
  return dataSize <= static_cast<uint32_t>(length - APP_HEAD_SIZE);
}

}  // namespace

// Builds head and payload in l.sendBuf, which is shared between sends and not locked here:
// APP_send calls this with the table mutex held, and another caller needs the same. `length` must
// not be negative, which APP_send has checked.
int sendMessage(tagAPP_CONNECT* conn, const char* subDevId, uint16_t type, const void* payload,
                int length) {
  DeviceLayer& l = layer();
  const size_t total = APP_HEAD_SIZE + static_cast<size_t>(length);
  if (l.sendBuf.size() < total) l.sendBuf.resize(total);
  MSG_HEAD head{};
  std::memcpy(head.magic, APP_MAGIC_MSG, 4);
  putSubDevId(head.szSubDevID, subDevId);
  head.nSubDevIndex = APP_SUBDEV_INDEX_NONE;
  // The head announces the layer's methods, while the connection's own method decides below
  // whether this payload is encrypted.
  head.nEncryMethodOfMsg = l.env.nEncryMethodOfMsg;
  head.nEncryMethodOfAV = l.env.nEncryMethodOfAV;
  head.nMsgType = type;
  head.nMsgSize = static_cast<uint32_t>(length);
  std::memcpy(l.sendBuf.data(), &head, sizeof head);
  uint8_t* body = l.sendBuf.data() + APP_HEAD_SIZE;
  if (length > 0) std::memcpy(body, payload, static_cast<size_t>(length));
  // Only the copy in sendBuf is encrypted, so the caller's payload keeps its bytes. The head stays
  // plain because the receiver needs its size and type before it can decrypt.
  if (conn->nEncryMethodOfMsg == 1 && conn->hasKey() && length > 0) {
    // sendRc4 is shared with APPT_send, which runs without the table mutex, so it needs a lock of
    // its own. This lock is taken last, after the table or scratch mutex.
    std::lock_guard lock(l.rc4Mutex);
    rc4Payload(l.sendRc4, CipherDirection::Send, {conn->Key, static_cast<size_t>(conn->nKeyLen)},
               {body, static_cast<size_t>(length)});
  }
  return TZ_Send(conn->hSessionHandle, l.sendBuf.data(), static_cast<int>(total), APP_MODE_MESSAGE);
}

// Sends a frame that already has its head. Encryption applies only to APP_MODE_MESSAGE; the other
// modes pass the bytes on without looking at them. For an A/V frame that gets encrypted,
// `rc4Scratch` must hold the encrypted part, up to APP_RC4_BUF_SIZE bytes. Like sendMessage, it
// relies on the caller's table mutex for sendBuf.
int APP_sendFrame(tagAPP_CONNECT* conn, uint8_t* frame, int length, uint8_t* rc4Scratch,
                  const char* magic, uint8_t mode) {
  if (mode != APP_MODE_MESSAGE) return TZ_Send(conn->hSessionHandle, frame, length, mode);
  uint32_t dataSize = 0;
  if (!frameDataSize(frame, length, magic, dataSize)) return APP_ERR_INVALID_PARAMETER;
  const bool isMessage = std::memcmp(magic, APP_MAGIC_MSG, 4) == 0;
  const bool encrypt =
      conn->hasKey() && (isMessage ? conn->nEncryMethodOfMsg == 1 : conn->nEncryMethodOfAV == 1);
  if (!encrypt || dataSize == 0) return TZ_Send(conn->hSessionHandle, frame, length, mode);

  // The frame goes out encrypted from a copy: the caller's frame is left as
  // it was given (apart from the head fields APP_send fills in).
  DeviceLayer& l = layer();
  if (l.sendBuf.size() < static_cast<size_t>(length)) l.sendBuf.resize(static_cast<size_t>(length));
  std::memcpy(l.sendBuf.data(), frame, static_cast<size_t>(length));
  uint8_t* data = l.sendBuf.data() + APP_HEAD_SIZE;
  const std::span<const uint8_t> key{conn->Key, static_cast<size_t>(conn->nKeyLen)};
  {
    std::lock_guard lock(l.rc4Mutex);
    if (isMessage) {
      rc4Payload(l.sendRc4, CipherDirection::Send, key, {data, dataSize});
    } else {
      // A/V data is encrypted only up to APP_RC4_BUF_SIZE, 2048 bytes: of 5000 data bytes the last
      // 2952 go out plain. decryptAvData in the stream parser applies the same limit, so the two
      // must change together. Message payloads have no such limit.
      const size_t n = std::min<size_t>(dataSize, APP_RC4_BUF_SIZE);
      std::memcpy(rc4Scratch, data, n);
      rc4Payload(l.sendRc4, CipherDirection::Send, key, {rc4Scratch, n});
      std::memcpy(data, rc4Scratch, n);
    }
  }
  return TZ_Send(conn->hSessionHandle, l.sendBuf.data(), length, mode);
}

}  // namespace tz::device

using namespace tz::device;

// Holds the table mutex from the lookup to the end of the send, which keeps the record in place
// and lets only one caller at a time use sendBuf. The price is that a slow send delays whatever
// else needs the table.
int APP_send(const char* pDID, const char* pSubDevID, uint16_t nMsgType, void* pPayload,
             int nPayloadLen, uint8_t nMode) {
  DeviceLayer& l = layer();
  if (!l.initialised) return APP_ERR_NOT_INITIALIZED;
  if (pDID == nullptr ||
      (nMode != APP_MODE_BLOCK_0 && nMode != APP_MODE_BLOCK_1 && nMode != APP_MODE_MESSAGE) ||
      nPayloadLen < 0 || (pPayload == nullptr && nPayloadLen > 0)) {
    return APP_ERR_INVALID_PARAMETER;
  }
  std::lock_guard lock(l.tableMutex);
  tagAPP_CONNECT* conn = findConnection(pDID);
  if (conn == nullptr) return APP_ERR_NO_SUCH_DEVICE;
  if (conn->hSessionHandle < 0) return APP_ERR_NO_SESSION;

  // Block modes send the payload without a head, so the sub-device ID and message type are not
  // used.
  if (nMode != APP_MODE_MESSAGE) return TZ_Send(conn->hSessionHandle, pPayload, nPayloadLen, nMode);
  if (nMsgType != E_MSG_TALK_DATA)
    return sendMessage(conn, pSubDevID, nMsgType, pPayload, nPayloadLen);

  // A talk frame: the caller's whole A/V frame, head included.
  if (nPayloadLen < APP_HEAD_SIZE) return APP_ERR_INVALID_PARAMETER;
  auto* frame = static_cast<uint8_t*>(pPayload);
  tagAVHead head;
  // The head is edited in a local copy and written back, so the caller's buffer does change:
  // magic, sub-device ID and nReserve1. Its nDataSize is kept and checked against the length in
  // APP_sendFrame.
  std::memcpy(&head, frame, sizeof head);
  std::memcpy(head.magic, APP_MAGIC_AV, 4);
  putSubDevId(head.szSubDevID, pSubDevID);
  head.nReserve1 = APP_MODE_MESSAGE;
  std::memcpy(frame, &head, sizeof head);
  return APP_sendFrame(conn, frame, nPayloadLen, conn->pRC4SendBuf.get(), APP_MAGIC_AV,
                       APP_MODE_MESSAGE);
}

// The const_cast relies on APP_send only reading this payload: sendMessage copies it before
// encrypting. Only the talk path writes to the caller's buffer.
int APP_sendSign(const char* pDID, const tagAPP_SIGN* pSign) {
  if (pSign == nullptr) return APP_ERR_INVALID_PARAMETER;
  return APP_send(pDID, nullptr, E_MSG_CONN_TOKEN, const_cast<tagAPP_SIGN*>(pSign), sizeof *pSign,
                  APP_MODE_MESSAGE);
}

// Puts an APPT_HEAD before the data and sends both on channel 1. The block is built in l.scratch,
// so the scratch mutex is held until TZ_SendChannel returns; the table mutex is already free by
// then.
int APPT_send(const char* pDID, const void* pData, int nLen, uint8_t nType) {
  ChannelOneTarget target;
  if (const int r = findChannelOneTarget(pDID, target); r != 0) return r;
  if (nLen < 0 || static_cast<uint32_t>(nLen) > APPT_MAX_BLOCK || (pData == nullptr && nLen > 0)) {
    return APP_ERR_INVALID_PARAMETER;
  }
  DeviceLayer& l = layer();
  std::lock_guard lock(l.scratchMutex);
  const size_t total = APPT_HEAD_SIZE + static_cast<size_t>(nLen);
  if (l.scratch.size() < total) l.scratch.resize(total);
  const APPT_HEAD head = makeApptHead(static_cast<uint32_t>(nLen), nType);
  std::memcpy(l.scratch.data(), &head, sizeof head);
  uint8_t* data = l.scratch.data() + APPT_HEAD_SIZE;
  if (nLen > 0) std::memcpy(data, pData, static_cast<size_t>(nLen));
  if (target.encrypt && nLen > 0) {
    std::lock_guard rc4Lock(l.rc4Mutex);
    // Only the first APP_RC4_BUF_SIZE bytes are encrypted, the same limit APPT_recv uses to
    // decrypt.
    rc4Payload(l.sendRc4, CipherDirection::Send, {target.key, target.keyLength},
               {data, std::min<size_t>(static_cast<size_t>(nLen), APP_RC4_BUF_SIZE)});
  }
  return TZ_SendChannel(target.handle, 1, l.scratch.data(), static_cast<int>(total));
}

int APPT_recv(const char* pDID, void* pBuf, int* pLen, int nTimeoutMs, uint8_t* pType) {
  ChannelOneTarget target;
  if (const int r = findChannelOneTarget(pDID, target); r != 0) return r;
  // No buffer, no length and no timeout together make this a query of the channel's buffer instead
  // of a read.
  if (pBuf == nullptr && pLen == nullptr && nTimeoutMs == 0) {
    return TZ_CheckBufferSize(target.handle, 1, 1);
  }
  const int r = TZ_RecvChannel(target.handle, 1, pBuf, pLen, nTimeoutMs, pType);
  // A framed read returns one block from its start, so its first bytes are
  // decrypted as they were encrypted; a plain read returns bytes at any
  // point of the stream and is handed over as it is.
  const bool framed = nTimeoutMs > 0 || pType != nullptr;
  if (r == 0 && framed && target.encrypt && pLen != nullptr && *pLen > 0) {
    // A state local to the call lets reads run without rc4Mutex, which guards the senders' shared
    // state.
    Rc4State state{};
    rc4Payload(state, CipherDirection::Receive, {target.key, target.keyLength},
               {static_cast<uint8_t*>(pBuf),
                std::min<size_t>(static_cast<size_t>(*pLen), APP_RC4_BUF_SIZE)});
  }
  return r;
}
