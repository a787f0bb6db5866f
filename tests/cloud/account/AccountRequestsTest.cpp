// The account service's other requests. The plain ones run against the
// simulated cloud (its device-list, binding and sharing routes); the sealed
// ones against a small account service of the test's own, whose challenge
// keys the test holds, so that it can open what the client sealed.

#include <gtest/gtest.h>

#include <mutex>

#include "cloud/NetAPI.h"
#include "cloud/UACNetManager.h"
#include "cloud/registry/CameraCloudTest.h"
#include "cloud/support/SessionStorage.h"
#include "fixtures/https/HttpsServer.h"
#include "platform/crypto.h"
#include "platform/dispatch.h"
#include "platform/http.h"

namespace camclient::cloud::testing {
namespace {

using nlohmann::json;
namespace crypto = platform::crypto;
using Done = std::function<void(std::optional<ErrorModel>)>;

// Runs the account operations of the shared UACNetManager one at a time and checks both how they
// complete and what body reached the server. run() turns a callback operation into a blocking call
// by running the main queue, and modelDone() fits completions that deliver a model to the same
// shape, so one table can hold both kinds. AccountRequestsTest signs in and reads the simulated
// cloud's log. SealedRequestsTest points NetAPI at a SealingService, which gives out keys in its
// challenge answer and keeps what it needs to open the passwords sealed with them.
UACNetManager& account() { return UACNetManager::sharedInstance(); }

// Starts an operation and runs the main queue until it completes; its error.
std::optional<ErrorModel> run(const std::function<void(Done)>& start) {
  // The completion writes to these locals by reference, so an operation given to run() has to
  // complete before run() returns.
  bool done = false;
  std::optional<ErrorModel> error;
  start([&](std::optional<ErrorModel> e) {
    error = std::move(e);
    done = true;
  });
  // ASSERT cannot be used in a function that returns a value. After a timeout the failure is
  // recorded, but the returned error is empty, which looks like success to the caller.
  EXPECT_TRUE(platform::mainQueue().runUntil([&] { return done; }, std::chrono::seconds(30)));
  return error;
}

// Turns a plain completion into one that also takes a model. Without keep the model is dropped;
// with it, the pointer it refers to must live until the operation completes.
template <class M>
ModelCompletion<M> modelDone(Done done, std::shared_ptr<M>* keep = nullptr) {
  return [done = std::move(done), keep](std::shared_ptr<M> model, std::optional<ErrorModel> error) {
    // Stored before done is called, because done ends the wait in run() and the caller then reads
    // the model.
    if (keep) *keep = model;
    done(std::move(error));
  };
}

class AccountRequestsTest : public CameraCloudTest {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can count on a session.
  void SetUp() override { ASSERT_EQ(signIn(), std::nullopt); }

  // Returns the data of the latest request to the path and checks its signature on the way.
  // Sign-out is the exception, as it goes out unsigned.
  json lastData(const std::string& path) {
    const auto sent = sim_.requests(path);
    EXPECT_FALSE(sent.empty()) << path;
    // EXPECT does not leave the function, and back() on an empty vector is undefined, so the empty
    // log needs its own return.
    if (sent.empty()) return nullptr;
    EXPECT_EQ(sent.back()["auth"]["ok"], path != "v1/signout") << path;
    return sent.back()["body"]["data"];
  }
};

TEST_F(AccountRequestsTest, PlainRequestsSendTheirData) {
  const std::string agent = NetManager::agentToken();
  struct Case {
    const char* path;
    std::function<void(Done)> start;
    json data;
  } const cases[] = {
      {"v2/device-list",
       [](Done d) { account().fetchDeviceList(modelDone<model::DevicesModel>(d)); },
       json::object()},
      {"v1/req-bind",
       [](Done d) {
         // Without a device id the request has no deviceId key at all, as the expected data shows;
         // BindingTokenAndItsState covers the call with one.
         account().getCameraBindTokenWithDeviceId_complete(std::nullopt,
                                                           modelDone<model::DeviceTokenModel>(d));
       },
       {{"agentName", NetManager::agentName()}, {"agentToken", agent}}},
      {"v1/bind-status",
       [](Done d) {
         account().getCameraBindStatusWithDeviceId_complete("KRC-CAM-0001",
                                                            modelDone<model::DeviceBindStatus>(d));
       },
       {{"deviceId", "KRC-CAM-0001"}}},
      {"v1/change-alias-name",
       [](Done d) {
         account().changeNicknameWithDeviceId_nickname_complete("KRC-CAM-0002", "Workshop", d);
       },
       {{"deviceId", "KRC-CAM-0002"}, {"name", "Workshop"}}},
      {"v1/share-camera",
       [](Done d) {
         account().shareCamera_complete("KRC-CAM-0001", modelDone<model::ShareCameraModel>(d));
       },
       {{"deviceId", "KRC-CAM-0001"}}},
      {"v1/get-share-info",
       [](Done d) {
         account().getShareInvitesInfo_complete("KRC-CAM-0001",
                                                modelDone<model::ShareUserInviteModel>(d));
       },
       {{"deviceId", "KRC-CAM-0001"}}},
      {"v1/delete-share-entry",
       [](Done d) { account().deleteShareEntry_inviteCode_complete("KRC-CAM-0001", "INV-1", d); },
       {{"deviceId", "KRC-CAM-0001"}, {"inviteCode", "INV-1"}}},
      {"v1/delete-share-all",
       [](Done d) { account().deleteShareAll_complete("KRC-CAM-0001", d); },
       {{"deviceId", "KRC-CAM-0001"}}},
      {"v1/bind-invite-camera",
       [](Done d) { account().bindInviteCamera_complete("CODE-7", d); },
       {{"inviteCode", "CODE-7"}}},
      {"v1/unbind-invite-camera",
       [](Done d) { account().unbindInvitedCamera_complete("KRC-CAM-0004", d); },
       {{"deviceId", "KRC-CAM-0004"}}},
      {"v1/unbind",
       [](Done d) { account().unbindCamera_deviceType_complete("KRC-CAM-0003", "1", d); },
       {{"deviceId", "KRC-CAM-0003"}, {"deviceType", "1"}}},
  };
  // The cases run in table order against one cloud, so their changes add up: 0002 is renamed, 0004
  // is given up as an invited camera and 0003 is unbound. The list fetched afterwards depends on
  // that.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(run(c.start), std::nullopt);
    // Whole objects are compared, so an extra key fails the case just as a missing one does.
    EXPECT_EQ(lastData(c.path), c.data);
  }

  // The changes show in the next device list.
  std::shared_ptr<model::DevicesModel> list;
  ASSERT_EQ(
      run([&](Done d) { account().fetchDeviceList(modelDone<model::DevicesModel>(d, &list)); }),
      std::nullopt);
  ASSERT_TRUE(list && list->conDevices);
  std::vector<std::string> ids;
  for (const auto& entry : *list->conDevices) {
    ids.push_back(*entry->deviceId);
    if (entry->deviceId == "KRC-CAM-0002") {
      EXPECT_EQ(entry->aliasName, "Workshop");
    }
  }
  // Owned and invited cameras leave by different requests, but both have to disappear from the
  // same list.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "KRC-CAM-0003"), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "KRC-CAM-0004"), 0);
}

TEST_F(AccountRequestsTest, BindingTokenAndItsState) {
  std::shared_ptr<model::DeviceTokenModel> token;
  ASSERT_EQ(run([&](Done d) {
              account().getCameraBindTokenWithDeviceId_complete(
                  "KRC-NEW-1", modelDone<model::DeviceTokenModel>(d, &token));
            }),
            std::nullopt);
  EXPECT_EQ(lastData("v1/req-bind")["deviceId"], "KRC-NEW-1");
  ASSERT_TRUE(token && token->token);
  std::shared_ptr<model::DeviceBindStatus> status;
  ASSERT_EQ(run([&](Done d) {
              account().checkBindStatusWithBindToken_complete(
                  *token->token, modelDone<model::DeviceBindStatus>(d, &status));
            }),
            std::nullopt);
  ASSERT_TRUE(status);
  // The token has been handed out but no camera has used it yet, so the binding is still under
  // way.
  EXPECT_EQ(status->bindStatus(), model::BindStatus::Binding);
  const auto unknown = run([&](Done d) {
    account().checkBindStatusWithBindToken_complete("made-up",
                                                    modelDone<model::DeviceBindStatus>(d));
  });
  // A token the cloud never issued gives an error with code 1001, not a model with some other
  // state.
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->eCode, 1001);
}

TEST_F(AccountRequestsTest, ServerSignOutSpellsItsKeysItsOwnWay) {
  EXPECT_EQ(run([](Done d) { account().logoutWithComplete(d); }), std::nullopt);
  const auto sent = sim_.requests("v1/signout");
  ASSERT_EQ(sent.size(), 1u);
  const auto& data = sent[0]["body"]["data"];
  // Sign-out writes this key in lower case, unlike the refresh and the password change, which send
  // osName.
  EXPECT_EQ(data["osname"], "ios");
  EXPECT_FALSE(data.contains("osName"));
  EXPECT_EQ(data["vendor"], "KRC");
  EXPECT_EQ(data["refreshToken"]["length"],
            account().refreshToken().size());  // the log keeps only its size
  // This is why lastData() expects no valid signature for v1/signout.
  EXPECT_FALSE(sent[0]["headers"].contains("X-UAC-Signature"));
}

// An account service of the test's own for the sealed requests: it answers
// challenges with keys the test keeps, records every body and answers "ok".
class SealingService {
 public:
  SealingService() : https_(certificates_) {
    // The group catches the path behind /api/, so a post to /api/v1/challenge is recorded as
    // v1/challenge, the form the tests compare with.
    https_.server().Post(R"(/api/(.+))",
                         [this](const httplib::Request& req, httplib::Response& res) {
                           const auto body = json::parse(req.body);
                           // The handler runs on the server's threads while the test reads the
                           // list or changes the challenge answer, so all of these take the mutex.
                           std::lock_guard lock(mutex_);
                           // Recorded before the answer is set: once an operation has completed,
                           // its requests are sure to be in the list.
                           requests_.push_back({req.matches[1], body});
                           if (req.matches[1] == "v1/challenge") {
                             res.set_content(challengeAnswer_.dump(), "application/json");
                           } else {
                             res.set_content(R"({"status":"ok","result":{}})", "application/json");
                           }
                         });
    https_.start();
    // Both key pairs are made here. The challenge passes on the server's public key and the
    // client's secret key, which is what the client needs to seal; the service keeps the two other
    // halves for open().
    server_ = crypto::boxKeyPair();
    client_ = crypto::boxKeyPair();
    setChallengeKeys(true, true);
  }

  // The challenge answer carries these keys (or leaves them out).
  void setChallengeKeys(bool serverKey, bool clientSecretKey) {
    json result = json::object();
    // A key that is switched off is missing from the result, not null or empty.
    if (serverKey) result["serverPubKey"] = crypto::base64Encode(server_.publicKey);
    if (clientSecretKey) result["clientSecretKey"] = crypto::base64Encode(client_.secretKey);
    std::lock_guard lock(mutex_);
    challengeAnswer_ = {{"status", "ok"}, {"result", result}};
  }
  void failChallenge() {
    // Holds for each later challenge until setChallengeKeys() is called again.
    std::lock_guard lock(mutex_);
    challengeAnswer_ = {{"status", "error"}, {"code", 1003}, {"message", "no such account"}};
  }

  // Returns a copy made under the lock, so a test can go through it while further requests come
  // in.
  std::vector<std::pair<std::string, json>> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Opens a sealed password with the nonce the request carried.
  std::optional<std::string> open(const json& data, const char* key) const {
    // The nonce and the boxes arrive as URL-safe Base64 without padding, while the challenge sends
    // its keys in the encoder's default form. at() throws if the request lacks the field.
    const auto nonce = crypto::base64Decode(data.at("nonce").get<std::string>(),
                                            crypto::Base64Variant::UrlSafeNoPadding);
    const auto box = crypto::base64Decode(data.at(key).get<std::string>(),
                                          crypto::Base64Variant::UrlSafeNoPadding);
    if (!nonce || !box) return std::nullopt;
    // Opening takes the opposite halves to sealing: the client's public key and the server's
    // secret key.
    const auto plain = crypto::boxOpen(*box, *nonce, client_.publicKey, server_.secretKey);
    // A box made with other keys or another nonce does not open. The empty result then differs
    // from each expected password, even from an empty one.
    if (!plain) return std::nullopt;
    return std::string(plain->begin(), plain->end());
  }

  std::string base() const { return https_.url("/api"); }
  std::filesystem::path caFile() const { return certificates_.caFile(); }

 private:
  // Declared before https_, which is constructed from it: members are built in order of
  // declaration and destroyed in reverse.
  fixtures::TestCertificates certificates_;
  fixtures::HttpsServer https_;
  crypto::BoxKeyPair server_, client_;
  mutable std::mutex mutex_;
  json challengeAnswer_;
  std::vector<std::pair<std::string, json>> requests_;
};

class SealedRequestsTest : public ::testing::Test {
 protected:
  // Address and certificate are set on shared objects, so they have to be in place before a test
  // starts its first operation. No sign-in is done here.
  SealedRequestsTest() {
    NetAPI::sharedInstance().setUacUrl(service_.base());
    platform::HttpClient::shared().setExtraCaFile(service_.caFile());
  }
  // The shared client outlives the fixture, while the certificate file belongs to service_. The
  // destructor's body runs before the members are destroyed, so the client lets go of the file
  // first.
  ~SealedRequestsTest() override { platform::HttpClient::shared().setExtraCaFile({}); }

  SessionStorage storage_;
  SealingService service_;
};

TEST_F(SealedRequestsTest, EachSealedRequestCarriesItsActionAndOpensWithTheChallengeKeys) {
  struct Case {
    // The action names the purpose to the challenge and need not match the path: v1/reset-password
    // asks for changepassword.
    const char* action;
    const char* path;
    std::function<void(Done)> start;
    std::vector<std::string> keys;  // besides "password" and "nonce"
    const char* password;
  } const cases[] = {
      {"signup",
       "v1/signup",
       [](Done d) { account().regist_password_complete("new@example.com", "pässwörd", d); },
       {"username", "agentName", "agentToken", "vendor"},
       "pässwörd"},
      {"changepassword",
       "v1/reset-password",
       [](Done d) { account().resetPassword_password_complete("ann@example.com", "fresh one", d); },
       {"agentName", "agentToken", "username", "vendor"},
       "fresh one"},
      {"logout",
       "v1/logout",
       [](Done d) { account().deleteAccount_password_complete("ann@example.com", "", d); },
       {"username", "agentName", "agentToken", "osName", "clientId", "clientSecret", "refreshToken",
        "vendor"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The service's list grows from case to case. With before entries present, the challenge is at
    // index before and the operation itself at before + 1.
    const auto before = service_.requests().size();
    EXPECT_EQ(run(c.start), std::nullopt);
    const auto sent = service_.requests();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before].first, "v1/challenge");
    EXPECT_EQ(sent[before].second["data"]["action"], c.action);
    EXPECT_EQ(sent[before + 1].first, c.path);
    const auto& data = sent[before + 1].second["data"];
    // In the logout case the password is empty, and it must still be sealed: open() has to return
    // an empty string, not nullopt.
    EXPECT_EQ(service_.open(data, "password"), c.password);
    std::vector<std::string> keys;
    for (const auto& [key, value] : data.items()) {
      // These two are left out of the key list because open() has already used them, and it throws
      // if either is missing.
      if (key != "password" && key != "nonce") keys.push_back(key);
    }
    auto expected = c.keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);  // the JSON object lists its keys in order
  }
}

TEST_F(SealedRequestsTest, PasswordChangeSealsBothPasswordsWithOneNonce) {
  EXPECT_EQ(run([](Done d) {
              account().changePassword_oldPsw_newPsw_complete("ann@example.com", "old", "new!", d);
            }),
            std::nullopt);
  const auto sent = service_.requests();
  ASSERT_EQ(sent.size(), 2u);
  const auto& data = sent[1].second["data"];
  EXPECT_EQ(sent[1].first, "v1/change-password");
  // Each open() call reads the same nonce field, so both passwords only open if they were sealed
  // with that one nonce.
  EXPECT_EQ(service_.open(data, "password"), "old");
  EXPECT_EQ(service_.open(data, "newPassword"), "new!");
  EXPECT_EQ(data["osName"], "ios");
  EXPECT_TRUE(data.contains("refreshToken"));
}

TEST_F(SealedRequestsTest, IncompleteOrFailedChallenges) {
  // Without the client's secret key a password change or reset cannot seal:
  // the caller is told, and nothing more is sent.
  service_.setChallengeKeys(true, false);
  // Both operations need the client's secret key, so they share one loop and one expectation.
  for (const auto& start : std::vector<std::function<void(Done)>>{
           [](Done d) {
             account().changePassword_oldPsw_newPsw_complete("ann@example.com", "a", "b", d);
           },
           [](Done d) { account().resetPassword_password_complete("ann@example.com", "b", d); }}) {
    const auto before = service_.requests().size();
    const auto error = run(start);
    ASSERT_TRUE(error);
    // The service answered the challenge with ok, so this code is set by the client itself when it
    // finds the key missing.
    EXPECT_EQ(error->eCode, -1);
    EXPECT_EQ(service_.requests().size(), before + 1);  // the challenge only
  }
  // Sign-up goes out anyway, with an empty password.
  EXPECT_EQ(run([](Done d) { account().regist_password_complete("new@example.com", "x", d); }),
            std::nullopt);
  EXPECT_EQ(service_.requests().back().first, "v1/signup");
  EXPECT_EQ(service_.requests().back().second["data"]["password"], "");

  // A failed challenge ends the operation with its error.
  service_.failChallenge();
  const auto before = service_.requests().size();
  const auto error =
      run([](Done d) { account().deleteAccount_password_complete("ann@example.com", "x", d); });
  ASSERT_TRUE(error);
  // Here the code comes from the server's answer and is handed through unchanged, unlike the -1
  // above.
  EXPECT_EQ(error->eCode, 1003);
  // Only the challenge was added, so the account deletion itself was never sent.
  EXPECT_EQ(service_.requests().size(), before + 1);
}

}  // namespace
}  // namespace camclient::cloud::testing
