#include <gtest/gtest.h>

#include "cloud/services/ServiceAddress.h"

namespace camclient::cloud {
namespace {

TEST(ServiceAddress, OnlyHttpsOrLoopbackHttpIsTrusted) {
  struct Case {
    const char* url;
    bool trusted;
  } const cases[] = {
      {"https://gw.example.com/api", true},
      {"HTTPS://gw.example.com:8443/api", true},
      {"https://198.51.100.7/api", true},
      {"http://127.0.0.1:8080/api", true},
      {"http://127.0.0.3/api", true},
      {"http://127.255.255.254/api", true},
      {"http://localhost:9/api", true},
      {"http://LocalHost/api", true},
      {"http://[::1]:8080/api", true},
      {"http://gw.example.com/api", false},
      {"http://198.51.100.7/api", false},
      {"http://128.0.0.1/api", false},
      {"http://[::2]/api", false},
      {"http://127.0.0.1.evil.example/api", false},
      {"http://127.0.0.1@evil.example/api", false},  // the host is after the user part
      {"http://evil.example#@127.0.0.1/", false},
      {"http://localhost.evil.example/api", false},
      {"ftp://127.0.0.1/api", false},
      {"file:///etc/passwd", false},
      {"//gw.example.com/api", false},
      {"https://", false},
      {"https:///api", false},
      {"", false},
      {"https://gw.example.com/a b", false},
      {"https://gw.example.com/\n", false},
      {"https://gw.ex\xc3\xa4mple.com/", false},
      {"http://[::1/api", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTrustedServiceAddress(c.url), c.trusted) << c.url;
  }
}

TEST(ServiceAddress, LogFormKeepsOnlySchemeHostAndPort) {
  EXPECT_EQ(addressForLog("http://user:secret@198.51.100.7:81/api/v1?token=abc"),
            "http://198.51.100.7:81");
  EXPECT_EQ(addressForLog("https://[::1]:8443/x"), "https://[::1]:8443");
  EXPECT_EQ(addressForLog("gopher://x"), "<not an http address>");
}

}  // namespace
}  // namespace camclient::cloud
