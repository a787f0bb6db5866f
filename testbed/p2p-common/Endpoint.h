// IPv4 endpoints as the test-bed programs take and print them: "a.b.c.d" or
// "a.b.c.d:port".
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>

// A port written in decimal digits only, 0 to 65535; none for anything else.
std::optional<uint16_t> parsePort(std::string_view text);
// "a.b.c.d[:port]"; a missing port gives `defaultPort`. None for anything else.
std::optional<sockaddr_in> parseEndpoint(std::string_view text, uint16_t defaultPort);
// "a.b.c.d:port".
std::string endpointText(const sockaddr_in& addr);
