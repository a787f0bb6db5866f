#include <gtest/gtest.h>

#include "home/UpdateAddress.h"

namespace {

struct AddressCase {
  const char* text;
  bool opened;
};

// The start-up answer's update address is outside input: only https with a host opens.
TEST(UpdateAddressTest, OnlyHttpsAddressesWithAHostAreOpened) {
  const AddressCase cases[] = {
      {"https://updates.example.com/client/latest", true},
      {"  HTTPS://updates.example.com/x?y=1  ", true},
      {"http://updates.example.com/client", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://updates.example.com/client", false},
      {"https://", false},
      {"https:///path-only", false},
      {"https://user:secret@updates.example.com/", false},
      {"updates.example.com/client", false},
      {"", false},
      {"https://exa mple.com/", false},
  };
  for (const auto& c : cases) {
    const auto url = camclient::home::safeUpdateUrl(c.text);
    EXPECT_EQ(url.has_value(), c.opened) << "'" << c.text << "'";
    if (url) {
      EXPECT_EQ(url->scheme(), QStringLiteral("https"));
    }
  }
}

}  // namespace
