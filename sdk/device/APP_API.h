#pragma once
// The device layer: the face of the P2P device SDK towards the application's
// camera-session code. It keeps one connection per camera, keyed by device
// ID; connects each camera through the session layer on a short-lived
// connect thread; runs one receive thread for all connections, which splits
// channel 0 of every session into command messages and A/V frames; and
// reports connection status, messages and A/V data through the two
// callbacks of the configuration handed to APP_init.
//
// Callback threads: status 1, 4, 5 and 10-without-sign come from the connect
// thread; status 6 of an APP_disconnect from the caller of APP_disconnect,
// before it returns; everything else (messages, A/V, status from the camera,
// status 6 of a failed session, status 5 when the camera never answers the
// sign) from the receive thread. A callback may call APP_send for the same
// camera; it must not call APP_disconnect for the camera it reports on.
// The pointers handed to the callbacks are valid only during the call.

#include <cstdint>

#include "sdk/device/APP_Heads.h"

// Message callback: device ID, message type, payload, payload size,
// sub-device ID (NUL-terminated; null for status reports), sub-device index
// (127 none), user data. The result is ignored.
typedef int (*APP_CB_MSG)(const char* pDID, uint32_t nMsgType, const unsigned char* pMsg,
                          uint32_t nMsgSize, const char* pSubDevID, uint8_t nSubDevIndex,
                          void* pUserData);
// A/V callback: device ID, data, size, user data, type. For a "QM02" frame
// the data is the 48-byte head followed by the frame data and the type is
// 127; for a channel-0 block (connections without a sign) the data is the
// block behind its head and the type is the block's type. The result is ignored.
typedef int (*APP_CB_AV)(const char* pDID, const unsigned char* pData, uint32_t nDataSize,
                         void* pUserData, uint8_t nType);

// The configuration handed to APP_init; the layer keeps a copy of it.
struct tagAPP_ENV {
  uint8_t bAutoReconnect;     // carried, not acted on
  uint8_t nEncryMethodOfMsg;  // 1: RC4 on command-message payloads
  uint8_t nEncryMethodOfAV;   // 1: RC4 on A/V data and channel-1 blocks
  char reserve[5];
  APP_CB_MSG pCbMsg;  // may be null: messages and status reports are dropped
  void* pMsgUserData;
  APP_CB_AV pCbAv;  // may be null: frames are dropped
  void* pAvUserData;
};
static_assert(sizeof(tagAPP_ENV) == 40);

// The connect sign, built by the caller before APP_connect.
struct tagAPP_SIGN {
  uint8_t digest[16];  // MD5 of "%u:%u:%s" over the two time values and the access key
  uint32_t nTime1;
  uint32_t nTime2;
  uint32_t nSignFlag;  // non-zero: send this sign as message 150 once the session is up
  uint32_t reserve;
};
static_assert(sizeof(tagAPP_SIGN) == 32);

enum E_CONN_STATUS : int32_t {
  E_CONN_STATUS_UNKNOWN = 0,
  E_CONN_STATUS_CONNECTING = 1,
  E_CONN_STATUS_WRONG_TOKEN = 2,
  E_CONN_STATUS_EXCEED_MAX_USER = 3,
  E_CONN_STATUS_OFFLINE = 4,
  E_CONN_STATUS_TIMEOUT = 5,
  E_CONN_STATUS_DISCONNECT = 6,
  E_CONN_STATUS_CONNECTED = 10,
};

// Payload of a status report (message 153).
struct tagMSG_CONN_STATUS {
  int32_t nStatus;    // an E_CONN_STATUS value
  uint8_t nConnMode;  // 0 none yet, 1 P2P, 2 relay
  uint8_t reserve[51];
};
static_assert(sizeof(tagMSG_CONN_STATUS) == 56);

// Result codes of the device layer; session-layer and P2P-library codes pass
// through unchanged.
enum : int {
  APP_ERR_NO_SESSION = -1,
  APP_ERR_NOT_INITIALIZED = -201,
  APP_ERR_INVALID_PARAMETER = -202,
  APP_ERR_NO_SUCH_DEVICE = -204,
  APP_ERR_ALREADY_CONNECTED = -205,
};

inline constexpr uint32_t APP_VERSION = 0x01000B00;  // 1.0.11.0
inline constexpr int APP_MAX_DID_LENGTH = 19;
inline constexpr int APP_MAX_LOCAL_IP_LENGTH = 31;
inline constexpr int APP_MAX_KEY_LENGTH = 256;
// Channel modes of APP_send.
inline constexpr uint8_t APP_MODE_BLOCK_0 = 0;
inline constexpr uint8_t APP_MODE_BLOCK_1 = 1;
inline constexpr uint8_t APP_MODE_MESSAGE = 127;

// Prints the P2P library's version and returns the device layer's.
uint32_t APP_getVersion();
// Initialises the layer once (a second call changes nothing): 0.
int APP_init(const tagAPP_ENV* env);
// Stops the receive thread, ends running connects and waits for them, closes
// every session and frees every connection. No status reports are made.
void APP_deInit();
// The P2P server list of a device: the session layer's result; -201.
int APP_setServInfo(const char* pDID, const char* pServerList);
// Registers the camera's connection and starts connecting it in the
// background: 0; -201, -202, -205; -22 with a status report 5 when no thread
// can be started for it. The outcome arrives as status reports.
int APP_connect(const char* pDID, const uint8_t* pKey, int nKeyLen, const tagAPP_SIGN* pSign,
                int nConnectFlags, const char* pLocalIpOfDev);
// Closes the camera's connection and forgets it: 0; -201, -202, -204. Status 6
// is reported before it returns when the connection had a session.
int APP_disconnect(const char* pDID);
// MD5 of the data: 0; -1 for a null pointer.
int APP_md5(const void* pData, uint32_t nLen, uint8_t* pDigest16);

// Sends on channel 0. Mode 127: a command message behind a "QM01" head, or
// for type 266 the caller's whole A/V frame (head fields magic, byte 4 and
// sub-device ID are written into it). Modes 0 and 1: the payload behind a
// block head. The bytes handed to the session, or a negative code: -201,
// -202 (no device ID, bad mode, missing payload, a frame shorter than its
// head or than the data its head announces), -204, -1 (no session).
int APP_send(const char* pDID, const char* pSubDevID, uint16_t nMsgType, void* pPayload,
             int nPayloadLen, uint8_t nMode);
// APP_send of the 32-byte sign as message 150.
int APP_sendSign(const char* pDID, const tagAPP_SIGN* pSign);
// One block on channel 1 behind a block head: the bytes written (head
// included) or a negative code; -201, -202, -204 (not in the table or no session).
int APPT_send(const char* pDID, const void* pData, int nLen, uint8_t nType);
// Reads channel 1: a framed read of one block when a time-out or a type
// pointer is given (decrypted when A/V encryption is on), else a plain read;
// with buffer, length and time-out all absent, the bytes waiting. The
// session layer's result; -201, -202, -204.
int APPT_recv(const char* pDID, void* pBuf, int* pLen, int nTimeoutMs, uint8_t* pType);
