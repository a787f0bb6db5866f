// The request signature, checked against an independent computation with
// OpenSSL, and the canonical request, body bytes and Accept-Language value.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "cloud/RequestSigning.h"
#include "cloud/support/OpenSslReference.h"
#include "model/helpers/UrlText.h"
#include "platform/crypto.h"

namespace camclient::cloud {
namespace {

using testing::opensslSha256Hex;

// The signature text: standard Base64 of the MAC, made URL-safe.
TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : vectors) {
    const std::string_view text(in);
    EXPECT_EQ(platform::crypto::base64Encode(
                  {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
              out);
  }
  const std::array<std::uint8_t, 3> high{0xFB, 0xFF, 0xBF};
  EXPECT_EQ(model::makeBase64UrlSafe(platform::crypto::base64Encode(high)), "-_-_");
}

std::string opensslSignature(const std::string& key, const std::string& message) {
  return testing::opensslUrlSafeHmac(key, message);
}

TEST(RequestSigning, SignatureMatchesAnIndependentComputation) {
  const std::string body = R"({"meta":{"locale":"en"},"data":{"username":"ann"}})";
  const std::string stamp = "1700000000123";
  const std::string key = "sign-token-of-the-session";

  const std::string canonical = canonicalRequest("v1/app-startup", body, nullptr);
  const std::string expectedCanonical =
      "POST\n/api/v1/app-startup\n" + opensslSha256Hex(body) + "\n";
  EXPECT_EQ(canonical, expectedCanonical);

  const std::string toSign = stringToSign(stamp, canonical);
  EXPECT_EQ(toSign, "HMAC-SHA256\n" + stamp + "\n" + opensslSha256Hex(expectedCanonical));
  EXPECT_EQ(requestSignature(key, toSign), opensslSignature(key, toSign));
  EXPECT_EQ(signatureHeaderValue(stamp, "abc"), "UAC1-HMAC-SHA256;" + stamp + ";abc");
}

TEST(RequestSigning, EmptyKeyStillSigns) {
  const std::string toSign = stringToSign("1", canonicalRequest("v1/x", "{}", nullptr));
  EXPECT_EQ(requestSignature("", toSign), opensslSignature("", toSign));
}

TEST(RequestSigning, CanonicalRequestShapes) {
  // A POST without query: exactly three lines, each ending in a newline.
  const std::string post = canonicalRequest("v1/signin", "{}", nullptr);
  EXPECT_EQ(std::count(post.begin(), post.end(), '\n'), 3);
  EXPECT_TRUE(post.ends_with("\n"));

  // Without a body: GET, the path line, no hash line.
  EXPECT_EQ(canonicalRequest("v1/x", std::nullopt, nullptr), "GET\n/api/v1/x\n");

  // A query is sorted by key and encoded; an empty one still gives its line.
  const QueryMap query = {{"b", "2 3"}, {"a", "x/y&z"}};
  EXPECT_EQ(canonicalQuery(query), "a=x/y&z&b=2%203");
  EXPECT_EQ(canonicalRequest("v1/x", std::nullopt, &query), "GET\n/api/v1/x\na=x/y&z&b=2%203\n");
  const QueryMap none;
  EXPECT_EQ(canonicalRequest("v1/x", std::nullopt, &none), "GET\n/api/v1/x\n\n");
  EXPECT_EQ(urlQuery(query), "a=x%2Fy%26z&b=2%203");
}

TEST(RequestSigning, BodyBytesAreWhatIsSent) {
  // Slashes stay plain, so the hashed text and the sent bytes are the same.
  const nlohmann::json body = {{"data", {{"url", "https://a/b"}, {"odd", "a\\/b"}}}};
  const std::string text = serializeBody(body);
  EXPECT_NE(text.find(R"("https://a/b")"), std::string::npos);
  EXPECT_NE(text.find(R"("a\\/b")"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(text), body);

  // Text that is not UTF-8 cannot throw the request away.
  const nlohmann::json bad = {{"name", std::string("a\xff")}};
  EXPECT_EQ(serializeBody(bad), "{\"name\":\"a\xEF\xBF\xBD\"}");
}

TEST(RequestSigning, AcceptLanguageWeights) {
  struct Case {
    std::vector<std::string> languages;
    std::string value;
  };
  const Case cases[] = {
      {{}, ""},
      {{"en-US"}, "en-US;q=1.0"},
      {{"en-US", "de"}, "en-US;q=1.0, de;q=0.9"},
      {{"a", "b", "c", "d", "e", "f", "g", "h"},
       "a;q=1.0, b;q=0.9, c;q=0.8, d;q=0.7, e;q=0.6, f;q=0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptLanguageValue(c.languages), c.value);
}

}  // namespace
}  // namespace camclient::cloud
