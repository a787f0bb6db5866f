// Any bytes as a received P2P datagram: the header and size checks, then
// every payload parser over whatever payload results. Nothing may read past
// the bytes given, and what the parsers report must stay within them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sdk/pppp/PPPP_Proto.h"

using namespace pppp;

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void parseEveryLayout(std::span<const uint8_t> payload) {
  DidPayload did;
  if (parseDidPayload(payload, did)) {
    check(std::strlen(did.did.prefix) <= 8 && std::strlen(did.did.checkCode) <= 64);
    check(payload.size() > 76 || did.nDRWAlgo == 0);
  }
  int8_t result;
  parseResultByte(payload, result);
  sockaddr_in a, b;
  parseAddress(payload, 0, a);
  parseHelloTo(payload, a, b);
  DevLgnPayload devLgn;
  parseDevLgn(payload, devLgn);
  P2PReqPayload p2pReq;
  parseP2PReq(payload, p2pReq);
  RSLgnPayload rsLgn;
  parseRSLgn(payload, rsLgn);
  ListReqAckPayload list;
  if (parseListReqAck(payload, list)) {
    check(list.count >= 0 && list.count <= PPPP_LIST_MAX_RELAYS);
    check(4 + static_cast<size_t>(list.count) * 16 <= payload.size());
  }
  RlyPortAckPayload portAck;
  parseRlyPortAck(payload, portAck);
  RlyReqPayload rlyReq;
  parseRlyReq(payload, rlyReq);
  RlyToPayload rlyTo;
  parseRlyTo(payload, rlyTo);
  RlyPktPayload rlyPkt;
  parseRlyPkt(payload, rlyPkt);
  LanSearchMulticastPayload search;
  parseLanSearchMulticast(payload, search);
  uint32_t count;
  parseRlyByteCount(payload, count);
  char text[65];
  parseText(payload, 64, text, sizeof(text));
  parseText(payload, 15, text, sizeof(text));
  DrwPayload drw;
  if (parseDrw(payload, drw)) {
    check(drw.data.size() + 4 == payload.size());
  }
  DrwAckHead head;
  if (parseDrwAckHead(payload, head) && drwAckCarriesIndexes(payload, head.count)) {
    uint32_t sum = 0;
    for (size_t i = 0; i < head.count; ++i) {
      sum += drwAckIndexAt(payload, i);
    }
    (void)sum;
  }
  MgmChunk chunk;
  if (parseMgmChunk(payload, chunk)) {
    check(chunk.data.size() + 8 <= payload.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> raw(data, size);
  Datagram datagram;
  const int rc = parseDatagram(raw, datagram);
  check(rc == 0 || rc == PPPP_RECV_BAD_MAGIC || rc == PPPP_RECV_BAD_SIZE);
  if (rc == 0) {
    check(datagram.payload.size() == datagram.size && datagram.size + 4 == size);
    parseEveryLayout(datagram.payload);
  }
  // The parsers also meet payloads that no header vouched for.
  parseEveryLayout(raw);
  return 0;
}
