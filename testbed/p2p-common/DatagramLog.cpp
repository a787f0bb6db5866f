/*
 * Formats one text line per datagram event and writes it to standard error, provided the log
 * object was enabled. The four event methods build their line from endpointText and, where the
 * type is known, messageName, then hand it to writeLine. One mutex shared by the whole process
 * keeps lines from different threads and different log objects apart.
 */
#include "testbed/p2p-common/DatagramLog.h"

#include <cstdio>
#include <mutex>

#include "sdk/pppp/PPPP_Proto.h"
#include "testbed/p2p-common/Endpoint.h"

namespace {

// A function-local static is built on first use, and C++ makes that initialisation thread-safe, so
// logging does not depend on the order in which global objects are constructed.
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

// The caller passes the finished line without its newline. Printing and flushing happen under the
// same lock, so a line is out before the next one begins.
void writeLine(const std::string& line) {
  std::lock_guard lock(logMutex());
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

// `payloadSize` matters only for the two codes that a request and its acknowledgement share; the
// other cases ignore it.
std::string messageName(uint8_t type, size_t payloadSize) {
  switch (type) {
    case MSG_HELLO:
      return "MSG_HELLO";
    case MSG_HELLO_ACK:
      return "MSG_HELLO_ACK";
    case MSG_HELLO_TO:
      return "MSG_HELLO_TO";
    case MSG_HELLO_TO_ACK:
      return "MSG_HELLO_TO_ACK";
    case MSG_QUERY_DID:
      return "MSG_QUERY_DID";
    case MSG_QUERY_DID_ACK:
      return "MSG_QUERY_DID_ACK";
    case MSG_DEV_LGN:
      return "MSG_DEV_LGN";
    case MSG_DEV_LGN_ACK:
      return "MSG_DEV_LGN_ACK";
    case MSG_DEV_LGN_CRC:
      return "MSG_DEV_LGN_CRC";
    case MSG_DEV_LGN_ACK_CRC:
      return "MSG_DEV_LGN_ACK_CRC";
    case MSG_P2P_REQ:
      return "MSG_P2P_REQ";
    case MSG_P2P_REQ_ACK:
      return "MSG_P2P_REQ_ACK";
    case MSG_LAN_SEARCH:
      return "MSG_LAN_SEARCH";
    case MSG_LAN_SEARCH_MULTICAST:
      return "MSG_LAN_SEARCH_MULTICAST";
    case MSG_PUNCH_TO:
      return "MSG_PUNCH_TO";
    case MSG_PUNCH_PKT:
      return "MSG_PUNCH_PKT";
    case MSG_P2P_RDY:
      return "MSG_P2P_RDY";
    case MSG_PUNCH_PKT_DMCAST:
      return "MSG_PUNCH_PKT_DMCAST";
    case MSG_RS_LGN:
      return "MSG_RS_LGN";
    case MSG_RS_LGN_ACK:
      return "MSG_RS_LGN_ACK";
    case MSG_LIST_REQ1:
      return "MSG_LIST_REQ1";
    case MSG_LIST_REQ:
      return "MSG_LIST_REQ";
    case MSG_LIST_REQ_ACK:
      return "MSG_LIST_REQ_ACK";
    case MSG_RLY_HELLO:
      return "MSG_RLY_HELLO";
    case MSG_RLY_HELLO_ACK:
      return "MSG_RLY_HELLO_ACK";
    case MSG_RLY_PORT:
      return "MSG_RLY_PORT";
    case MSG_RLY_PORT_ACK:
      return "MSG_RLY_PORT_ACK";
    case MSG_RLY_BYTE_COUNT:
      return "MSG_RLY_BYTE_COUNT";
    case MSG_RLY_REQ:
      return "MSG_RLY_REQ";
    case MSG_RLY_REQ_ACK:
      return "MSG_RLY_REQ_ACK";
    case MSG_RLY_TO:
      return "MSG_RLY_TO";
    case MSG_RLY_PKT:
      return "MSG_RLY_PKT";
    case MSG_RLY_RDY:
      return "MSG_RLY_RDY";
    case MSG_SDEV_RUN:
      return "MSG_SDEV_RUN";
    case MSG_SDEV_LGN:
      // The same code is used in both directions, and a payload of exactly 16 bytes is taken as
      // the acknowledgement. A size of 16 gives MSG_SDEV_LGN_ACK, while 15 or 17 gives
      // MSG_SDEV_LGN.
      return payloadSize == 16 ? "MSG_SDEV_LGN_ACK" : "MSG_SDEV_LGN";
    case MSG_SDEV_LGN_CRC:
      // The same rule for the CRC variant, with 20 bytes marking the acknowledgement.
      return payloadSize == 20 ? "MSG_SDEV_LGN_ACK_CRC" : "MSG_SDEV_LGN_CRC";
    case MSG_DRW:
      return "MSG_DRW";
    case MSG_DRW_ACK:
      return "MSG_DRW_ACK";
    case MSG_ALIVE:
      return "MSG_ALIVE";
    case MSG_ALIVE_ACK:
      return "MSG_ALIVE_ACK";
    case MSG_CLOSE:
      return "MSG_CLOSE";
    case MSG_MGM_DUMP_LOGIN_DID:
      return "MSG_MGM_DUMP_LOGIN_DID";
    case MSG_MGM_DUMP_LOGIN_DID_DETAIL:
      return "MSG_MGM_DUMP_LOGIN_DID_DETAIL";
    case MSG_MGM_DUMP_LOGIN_DID_1:
      return "MSG_MGM_DUMP_LOGIN_DID_1";
    case MSG_MGM_LOG_CONTROL:
      return "MSG_MGM_LOG_CONTROL";
    case MSG_MGM_REMOTE_MANAGEMENT:
      return "MSG_MGM_REMOTE_MANAGEMENT";
    case MSG_MGM_DUMP_SDEV_LIST:
      return "MSG_MGM_DUMP_SDEV_LIST";
    default: {
      char text[16];
      // "MSG_0x" and two hex digits take 8 characters plus the terminator, and a uint8_t never
      // needs more digits, so 16 bytes are enough.
      std::snprintf(text, sizeof text, "MSG_0x%02X", type);
      return text;
    }
  }
}

// `size` also goes to messageName, so it has to be the payload size that tells shared codes apart.
// The line is built only when logging is on, which spares the string work otherwise.
void DatagramLog::received(const sockaddr_in& from, const sockaddr_in& at, uint8_t type,
                           size_t size) const {
  if (enabled_) {
    writeLine("recv " + endpointText(from) + " -> " + endpointText(at) + " " +
              messageName(type, size) + " size=" + std::to_string(size));
  }
}

// There is no message name here, because a malformed datagram has no type to rely on; `why` is
// printed as a plain number.
void DatagramLog::malformed(const sockaddr_in& from, const sockaddr_in& at, size_t length,
                            int why) const {
  if (enabled_) {
    writeLine("drop " + endpointText(from) + " -> " + endpointText(at) +
              " malformed length=" + std::to_string(length) + " code=" + std::to_string(why));
  }
}

void DatagramLog::sent(const sockaddr_in& from, const sockaddr_in& to, uint8_t type, size_t size,
                       int result) const {
  if (enabled_) {
    // Only a negative result adds text: -1 appends " failed=-1", while 0 or a byte count leaves
    // the line as it is.
    writeLine("send " + endpointText(from) + " -> " + endpointText(to) + " " +
              messageName(type, size) + " size=" + std::to_string(size) +
              (result < 0 ? " failed=" + std::to_string(result) : std::string()));
  }
}

// `what` becomes the first word of the line, in the place where the other methods write recv, drop
// or send. It must not be null, since a std::string is built from it.
void DatagramLog::forwarded(const sockaddr_in& from, const sockaddr_in& to, size_t length,
                            const char* what) const {
  if (enabled_) {
    writeLine(std::string(what) + " " + endpointText(from) + " -> " + endpointText(to) +
              " length=" + std::to_string(length));
  }
}
