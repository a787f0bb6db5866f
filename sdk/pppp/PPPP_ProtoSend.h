// One sender per P2P message. Each takes the UDP socket and the destination
// first, builds header and payload in a zeroed buffer and returns the send
// result: the bytes sent (header included) or a negative value. Senders
// marked "refuses 0.0.0.0" send nothing and return -1 for that destination.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// No payload.
int PPPP_Proto_Send_Hello(int skt, const sockaddr_in* to);     // refuses 0.0.0.0
int PPPP_Proto_Send_RlyHello(int skt, const sockaddr_in* to);  // refuses 0.0.0.0
int PPPP_Proto_Send_RlyHelloAck(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_RlyPort(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_ListReq(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_Alive(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_AliveAck(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_Close(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_SDevRun(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_HelloToAck(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_MgmDumpLoginDid(int skt, const sockaddr_in* to);
int PPPP_Proto_Send_MgmDumpLoginDidDetail(int skt, const sockaddr_in* to);

// Addresses.
int PPPP_Proto_Send_HelloAck(int skt, const sockaddr_in* to,
                             const sockaddr_in* addr);  // refuses 0.0.0.0
int PPPP_Proto_Send_PunchTo(int skt, const sockaddr_in* to, const sockaddr_in* addr);
int PPPP_Proto_Send_SDevLgnAck(int skt, const sockaddr_in* to, const sockaddr_in* addr);
int PPPP_Proto_Send_SDevLgnAckCrc(int skt, const sockaddr_in* to, const sockaddr_in* addr);
int PPPP_Proto_Send_HelloTo(int skt, const sockaddr_in* to, const sockaddr_in* first,
                            const sockaddr_in* second);

// A result or value byte.
int PPPP_Proto_Send_DevLgnAck(int skt, const sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_DevLgnAckCrc(int skt, const sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_P2PReqAck(int skt, const sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_RSLgnAck(int skt, const sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_RlyReqAck(int skt, const sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_MgmLogControl(int skt, const sockaddr_in* to, uint8_t value);

// A device ID and more.
int PPPP_Proto_Send_DevLgn(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode, uint8_t natType, uint8_t versionMajor,
                           uint8_t versionMinor, uint8_t versionPatch,
                           const sockaddr_in* localAddr);
int PPPP_Proto_Send_DevLgnCrc(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                              const char* checkCode, uint8_t natType, uint8_t versionMajor,
                              uint8_t versionMinor, uint8_t versionPatch,
                              const sockaddr_in* localAddr);
int PPPP_Proto_Send_P2PReq(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode,
                           const sockaddr_in* localAddr);  // refuses 0.0.0.0
int PPPP_Proto_Send_RSLgn(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                          const char* checkCode, uint32_t value1, uint32_t value2);
int PPPP_Proto_Send_RlyReq(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode, const sockaddr_in* relay,
                           uint32_t magicWord);  // refuses 0.0.0.0
int PPPP_Proto_Send_RlyTo(int skt, const sockaddr_in* to, const sockaddr_in* relay,
                          uint32_t magicWord);
int PPPP_Proto_Send_RlyPortAck(int skt, const sockaddr_in* to, uint32_t magicWord, uint16_t port);
int PPPP_Proto_Send_RlyByteCount(int skt, const sockaddr_in* to, uint32_t count);
int PPPP_Proto_Send_RlyPkt(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode, uint8_t role, uint32_t magicWord,
                           uint8_t nDRWAlgo);  // refuses 0.0.0.0

// The 76-byte device-ID forms.
int PPPP_Proto_Send_PunchPkt(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                             const char* checkCode);  // refuses 0.0.0.0
int PPPP_Proto_Send_P2PRdy(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode);  // refuses 0.0.0.0
int PPPP_Proto_Send_ListReq1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                             const char* checkCode);  // refuses 0.0.0.0
int PPPP_Proto_Send_RlyRdy(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode);
int PPPP_Proto_Send_SDevLgn(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                            const char* checkCode);
int PPPP_Proto_Send_SDevLgnCrc(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                               const char* checkCode);
int PPPP_Proto_Send_MgmDumpLoginDid1(int skt, const sockaddr_in* to, const char* prefix,
                                     uint32_t sn, const char* checkCode);

// The 88-byte forms with the sender's DRW algorithm number.
int PPPP_Proto_Send_PunchPkt1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                              const char* checkCode,
                              uint8_t nDRWAlgo);  // refuses 0.0.0.0
int PPPP_Proto_Send_PunchPktDMcast(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                                   const char* checkCode, uint8_t nDRWAlgo);  // refuses 0.0.0.0
int PPPP_Proto_Send_P2PRdy1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                            const char* checkCode,
                            uint8_t nDRWAlgo);  // refuses 0.0.0.0
int PPPP_Proto_Send_RlyRdy1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                            const char* checkCode, uint8_t nDRWAlgo);

// Prefix and check code may be null (sent as zeros).
int PPPP_Proto_Send_LanSearchMulticast(int skt, const sockaddr_in* to, const char* prefix,
                                       uint32_t sn, const char* checkCode, uint8_t nDRWAlgo);

// 8 + 16 n bytes; -2 without sending when that exceeds PPPP_MAX_PACKET_SIZE.
int PPPP_Proto_Send_ListReqAck(int skt, const sockaddr_in* to, int count,
                               const sockaddr_in* relays);

// Texts: 64 characters at most, or 15 characters and a value byte.
int PPPP_Proto_Send_QueryDid(int skt, const sockaddr_in* to, const char* text);
int PPPP_Proto_Send_QueryDidAck(int skt, const sockaddr_in* to, const char* text);
int PPPP_Proto_Send_MgmDumpSDevList(int skt, const sockaddr_in* to, const char* text,
                                    uint8_t value);

// DRW data (at most PPPP_DRW_MAX_SEND_DATA bytes) and acknowledgements (at
// most PPPP_DRW_ACK_MAX_SEND_COUNT indexes); -1 without sending beyond that.
int PPPP_Proto_Send_DRW(int skt, const sockaddr_in* to, uint8_t channel, uint16_t index,
                        const uint8_t* data, size_t length);
int PPPP_Proto_Send_DRWAck(int skt, const sockaddr_in* to, uint8_t channel, const uint16_t* indexes,
                           size_t count);

// ceil(length / 1268) chunks (at least one; at most 255); the bytes sent, the
// first failed send's result, or -1 for a message of more than 255 chunks.
int PPPP_Proto_Send_MgmRemoteManagement(int skt, const sockaddr_in* to, uint8_t valueA,
                                        uint8_t valueB, const uint8_t* data, size_t length);

// MSG_LAN_SEARCH to the /24 broadcast of every local interface, or to one dotted address.
int PPPP_Proto_Send_LanSearchBroadcast(int skt, uint16_t port);
int PPPP_Proto_Send_LanSearchUnicast(int skt, uint16_t port, const char* ipText);
