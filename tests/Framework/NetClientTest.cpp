// The older HTTP client: its own envelope, form-encoded parameters, and one
// request over the wire.

#include <gtest/gtest.h>

#include "Framework/NetClient.h"
#include "cloud/support/CloudClientTest.h"

namespace camclient::cloud {
namespace {

TEST(NetClientEnvelope, Cases) {
  // Feeds a JSON text straight to the envelope rule with status 200, so these cases need no
  // network.
  auto handle = [](const char* body) {
    return NetClient::handle(HttpAnswer{200, nlohmann::json::parse(body)});
  };

  const auto list = handle(R"({"status":"ok","result":[1,2]})");
  ASSERT_TRUE(list.isSuccess());
  EXPECT_EQ(*list.success(), nlohmann::json::parse("[1,2]"));

  // A missing result is still a success, but one that holds an empty optional. That is why the
  // checks dereference success() once to reach the optional and twice to reach the JSON in it.
  const auto none = handle(R"({"status":"ok"})");
  ASSERT_TRUE(none.isSuccess());
  EXPECT_FALSE(none.success()->has_value());

  const auto failed = handle(R"({"status":"fail","error":{"code":7,"message":"m"}})");
  ASSERT_FALSE(failed.isSuccess());
  EXPECT_EQ(*failed.failure(), ErrorModel(7, std::string("m")));

  // The presence of the "error" object is what makes this a failure; with nothing in it,
  // ErrorModel fills in its own default code and text.
  const auto bareError = handle(R"({"status":"fail","error":{}})");
  EXPECT_EQ(*bareError.failure(), ErrorModel(std::nullopt, std::nullopt));

  const auto topLevelCode = handle(R"({"status":"fail","code":9})");
  ASSERT_TRUE(topLevelCode.isSuccess());  // no "error" object: the whole value
  EXPECT_EQ(**topLevelCode.success(), nlohmann::json::parse(R"({"status":"fail","code":9})"));

  const auto text = handle(R"("just text")");
  ASSERT_TRUE(text.isSuccess());
  EXPECT_EQ(**text.success(), "just text");

  // With a transport failure in place of a body there is no envelope to read, so the failure's
  // code and text become the error unchanged.
  const auto transport =
      NetClient::handle(HttpAnswer{std::nullopt, HttpFailure{7, "could not connect"}});
  EXPECT_EQ(*transport.failure(), ErrorModel(7, std::string("could not connect")));
}

TEST(NetClientEnvelope, FormEncoding) {
  // The keys come out sorted because nlohmann::json keeps object keys in order: b, a, c becomes a,
  // b, c. A space is written as %20, not as a plus sign, and true as 1.
  EXPECT_EQ(NetClient::formEncode({{"b", "x y"}, {"a", 1}, {"c", true}}), "a=1&b=x%20y&c=1");
  // Arrays repeat the key with [] for their elements and maps put the inner key in brackets. The
  // brackets are escaped as well: list[]=1 becomes list%5B%5D=1.
  EXPECT_EQ(NetClient::formEncode({{"list", {1, 2}}, {"map", {{"k", "&"}}}}),
            "list%5B%5D=1&list%5B%5D=2&map%5Bk%5D=%26");
  EXPECT_EQ(NetClient::formEncode(nlohmann::json::object()), "");
}

class NetClientTest : public testing::CloudClientTest {};

TEST_F(NetClientTest, PostsAFormAndCompletes) {
  NetClient client;
  bool done = false;
  std::optional<RequestResult> result;
  client.postRequest(base() + "/v1/challenge", nlohmann::json{{"username", "u"}},
                     [&](RequestResult r) {
                       result = std::move(r);
                       done = true;
                     });
  ASSERT_TRUE(runUntil([&] { return done; }));
  // The service wants JSON; its error envelope has no "error" object, so the
  // older client hands the whole answer on as a success.
  ASSERT_TRUE(result->isSuccess());
  EXPECT_EQ((**result->success())["code"], 1001);
  const auto entry = sim_.requests("v1/challenge").at(0);
  EXPECT_EQ(entry["headers"]["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(entry["bodyLength"], 10);  // "username=u"
  EXPECT_FALSE(entry["headers"].contains("Accept-Language"));
}

}  // namespace
}  // namespace camclient::cloud
