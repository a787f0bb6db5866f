#pragma once
// Which service addresses the client may send its bearer token and request
// signature to. Addresses that arrive from the network (the start-up
// answer's service bases, each device's gateway address) are used only when
// they are https, or plain http to a loopback host (the simulated cloud on
// this machine); anything else would hand the session's credentials to
// whoever answers in clear.

#include <string>
#include <string_view>

namespace camclient::cloud {

// True for "https://host..." with a host, and for "http://host..." whose
// host is "localhost", an IPv4 address in 127.0.0.0/8 or [::1]. Control
// characters, spaces and non-ASCII bytes make any address unusable.
bool isTrustedServiceAddress(std::string_view url);

// The address as it may appear in a log line: scheme, host and port only
// (no path, query or user information).
std::string addressForLog(std::string_view url);

}  // namespace camclient::cloud
