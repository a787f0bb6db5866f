/*
 * Hands out key pairs, opens sealed passwords with them and keeps the resulting sessions and
 * tokens in memory. A client calls challenge, seals its password with the returned keys, signs in,
 * and later trades its refresh token for new ones; authenticate maps a presented access token back
 * to its session. Tokens refer to sessions by index into sessions_, which grows but never shrinks,
 * so the indexes stay valid. One mutex guards these tables, and issueTokensLocked expects it to be
 * held.
 */
#include "testbed/cloud-sim/AccountService.h"

#include <sodium.h>

#include <chrono>

#include "testbed/cloud-sim/SimCrypto.h"

namespace cloudsim {
namespace {

// Pending challenges kept per user name; a ninth pushes out the oldest, so a sign-in sealed with
// that one no longer opens.
constexpr std::size_t kChallengesKept = 8;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Answer malformed(const std::string& what) { return Answer::error(kMalformedRequest, what); }

// A refusal naming the first of `keys` that is not a text member of `data`.
std::optional<Answer> missingText(const nlohmann::json& data,
                                  std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!textMember(data, key)) return malformed(std::string("missing \"") + key + "\"");
  }
  return std::nullopt;
}

}  // namespace

AccountService::AccountService(std::vector<UserAccount> users, TokenLifetimes lifetimes)
    : lifetimes_(lifetimes) {
  for (auto& u : users) passwords_[u.username] = std::move(u.password);
}

std::vector<Route> AccountService::routes() {
  // The handlers capture this, so the service must outlive the returned routes.
  return {
      {"v1/challenge", false, [this](SimRequest& r) { return challenge(r); }},
      {"v1/signin", false, [this](SimRequest& r) { return signin(r); }},
      {"v1/refresh-token", false, [this](SimRequest& r) { return refresh(r); }},
  };
}

void AccountService::addUser(UserAccount user) {
  std::lock_guard lock(mutex_);
  passwords_[user.username] = std::move(user.password);
}

void AccountService::setLifetimes(TokenLifetimes lifetimes) {
  std::lock_guard lock(mutex_);
  // Tokens already issued keep their expiry, which was computed when they were issued.
  lifetimes_ = lifetimes;
}

TokenLifetimes AccountService::lifetimes() const {
  std::lock_guard lock(mutex_);
  return lifetimes_;
}

Answer AccountService::challenge(SimRequest& request) {
  const auto username = textMember(request.data, "username");
  const auto action = textMember(request.data, "action");
  if (auto refused = missingText(request.data, {"agentName", "agentToken", "vendor"}))
    return *refused;
  if (!username || !action) return malformed("missing \"username\" or \"action\"");

  Challenge c{*action, std::vector<std::uint8_t>(crypto_box_PUBLICKEYBYTES),
              std::vector<std::uint8_t>(crypto_box_SECRETKEYBYTES)};
  Bytes serverPublic(crypto_box_PUBLICKEYBYTES);
  Bytes clientSecret(crypto_box_SECRETKEYBYTES);
  // The client seals with its secret key and the server's public key; the server opens with the
  // other two halves, so those are the ones kept in c.
  crypto_box_keypair(serverPublic.data(), c.serverSecretKey.data());
  crypto_box_keypair(c.clientPublicKey.data(), clientSecret.data());
  // Built before c is moved into the map and before clientSecret is wiped.
  const nlohmann::json result = {
      {"serverPubKey", base64Encode(serverPublic, Base64Variant::Original)},
      {"clientPubKey", base64Encode(c.clientPublicKey, Base64Variant::Original)},
      {"clientSecretKey", base64Encode(clientSecret, Base64Variant::Original)},
  };
  sodium_memzero(clientSecret.data(), clientSecret.size());
  {
    // Unknown names get keys too, so the challenge does not tell which accounts exist.
    std::lock_guard lock(mutex_);
    auto& kept = challenges_[*username];
    kept.push_back(std::move(c));
    if (kept.size() > kChallengesKept) kept.pop_front();
  }
  return Answer::ok(result);
}

Answer AccountService::signin(SimRequest& request) {
  const auto username = textMember(request.data, "username");
  const auto sealed = textMember(request.data, "password");
  const auto nonceText = textMember(request.data, "nonce");
  const auto agentToken = textMember(request.data, "agentToken");
  if (auto refused = missingText(
          request.data, {"agentName", "osName", "clientId", "clientSecret", "scope", "vendor"}))
    return *refused;
  if (!username || !sealed || !nonceText || !agentToken) {
    return malformed("missing \"username\", \"password\", \"nonce\" or \"agentToken\"");
  }
  if (textMember(request.data, "grantType") != "password")
    return malformed("\"grantType\" must be \"password\"");

  const auto nonce = base64Decode(*nonceText, Base64Variant::UrlSafeNoPadding);
  // crypto_box_open_easy reads crypto_box_NONCEBYTES bytes from a bare pointer, so a shorter nonce
  // must be stopped here.
  if (!nonce || nonce->size() != crypto_box_NONCEBYTES)
    return malformed("nonce is not 24 bytes of Base64");
  const auto box = base64Decode(*sealed, Base64Variant::UrlSafeNoPadding);

  std::lock_guard lock(mutex_);
  // The nonce is recorded before the password is checked, so a failed sign-in uses it up too, and
  // for all user names at once.
  const bool fresh = usedNonces_.insert(*nonceText).second;
  request.notes["nonceFresh"] = fresh;
  if (!fresh) return malformed("nonce used before");

  bool opened = false;
  bool passwordMatches = false;
  auto kept = challenges_.find(*username);
  // The box is the password plus crypto_box_MACBYTES (16) bytes; without the size check the
  // subtraction below would wrap around. A 24-byte box leaves 8 bytes of password.
  if (box && box->size() >= crypto_box_MACBYTES && kept != challenges_.end()) {
    Bytes plain(box->size() - crypto_box_MACBYTES);
    // A client may have asked for several challenges, so the pending sign-in ones are tried in
    // turn until the box authenticates.
    for (auto it = kept->second.begin(); it != kept->second.end(); ++it) {
      if (it->action != "signin") continue;
      if (crypto_box_open_easy(plain.data(), box->data(), box->size(), nonce->data(),
                               it->clientPublicKey.data(), it->serverSecretKey.data()) == 0) {
        opened = true;
        kept->second.erase(it);  // a challenge serves one sign-in
        // The erase invalidated the iterator, so the loop has to end here.
        break;
      }
    }
    auto account = passwords_.find(*username);
    // opened is tested first because plain holds password bytes only after a successful open.
    passwordMatches =
        opened && account != passwords_.end() &&
        constantTimeEquals(
            account->second,
            std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    sodium_memzero(plain.data(), plain.size());
  }
  request.notes["sealOpened"] = opened;
  // A bad seal, an unknown name and a wrong password give the same answer; the sealOpened note
  // tells a bad seal apart from the other two.
  if (!passwordMatches) return Answer::error(kBadCredentials, "wrong user name or password");

  // The user's earlier session is replaced by this one.
  for (auto& s : sessions_) {
    // Sessions already closed keep their first reason.
    if (s.username != *username || s.closedCode != 0) continue;
    if (s.agentToken != *agentToken) {
      s.closedCode = kSignedInElsewhere;
      s.closedMessage = "your account was signed in on another device";
    } else {
      s.closedCode = kTokenInvalid;
      s.closedMessage = "session replaced by a new sign-in";
    }
  }
  // Appended with an empty refresh token, so issueTokensLocked has nothing to retire.
  sessions_.push_back(Session{*username, *agentToken, {}, 0, 0, {}});
  return Answer::ok(issueTokensLocked(sessions_.size() - 1, request));
}

Answer AccountService::refresh(SimRequest& request) {
  const auto refreshToken = textMember(request.data, "refreshToken");
  const auto accessToken = textMember(request.data, "accessToken");
  if (auto refused = missingText(request.data, {"osName", "agentName", "agentToken"}))
    return *refused;
  if (!refreshToken || !accessToken)
    return malformed("missing \"refreshToken\" or \"accessToken\"");

  std::lock_guard lock(mutex_);
  // The access token is just noted; an unknown or expired one does not stop the refresh.
  if (auto a = accessTokens_.find(*accessToken); a != accessTokens_.end()) {
    request.notes["presentedAccessTokenId"] = a->second.id;
  }
  if (retiredRefreshTokens_.contains(*refreshToken)) {
    return Answer::error(kTokenInvalid, "refresh token already used");
  }
  auto current = refreshTokens_.find(*refreshToken);
  if (current == refreshTokens_.end()) return Answer::error(kTokenInvalid, "refresh token invalid");
  const std::size_t sessionIndex = current->second;
  const Session& session = sessions_[sessionIndex];
  // A session closed by a newer sign-in still has its refresh token in the map, which lets the
  // stored reason be answered here.
  if (session.closedCode != 0) return Answer::error(session.closedCode, session.closedMessage);
  if (nowMs() >= session.refreshExpiresAtMs)
    return Answer::error(kTokenInvalid, "refresh token expired");
  return Answer::ok(issueTokensLocked(sessionIndex, request));
}

nlohmann::json AccountService::issueTokensLocked(std::size_t sessionIndex, SimRequest& request) {
  Session& session = sessions_[sessionIndex];
  // Retiring the old refresh token lets a second use be answered as already used rather than as
  // unknown.
  if (!session.refreshToken.empty()) {
    refreshTokens_.erase(session.refreshToken);
    retiredRefreshTokens_.insert(session.refreshToken);
  }
  const std::int64_t now = nowMs();
  const std::string access = randomToken();
  const std::string sign = randomToken();
  session.refreshToken = randomToken();
  // Lifetimes are in seconds and expiries in milliseconds: 7200 seconds adds 7200000.
  session.refreshExpiresAtMs = now + lifetimes_.refreshSeconds * 1000;
  refreshTokens_[session.refreshToken] = sessionIndex;
  // Ids start at 1, which leaves 0 for accessTokenId to report an unknown token.
  const std::uint64_t id = nextAccessId_++;
  accessTokens_[access] =
      AccessGrant{id, sessionIndex, sign, now + lifetimes_.accessSeconds * 1000};
  request.notes["issuedAccessTokenId"] = id;
  return {
      {"accessExpiresIn", lifetimes_.accessSeconds},
      {"accessToken", access},
      {"refreshExpiresIn", lifetimes_.refreshSeconds},
      {"refreshToken", session.refreshToken},
      {"scope", "all"},
      {"tokenType", "Bearer"},
      {"signToken", sign},
  };
}

std::variant<Grant, AuthFailure> AccountService::authenticate(std::string_view authorization) {
  constexpr std::string_view kBearer = "Bearer ";
  if (!authorization.starts_with(kBearer) || authorization.size() == kBearer.size()) {
    return AuthFailure{kTokenInvalid, "access token missing"};
  }
  const std::string token(authorization.substr(kBearer.size()));
  std::lock_guard lock(mutex_);
  auto it = accessTokens_.find(token);
  if (it == accessTokens_.end()) return AuthFailure{kTokenInvalid, "access token invalid"};
  const Session& session = sessions_[it->second.session];
  // A session closed by the same agent signing in again passes this test, so its access tokens
  // work until they expire. Being displaced by another agent is reported ahead of expiry.
  if (session.closedCode == kSignedInElsewhere)
    return AuthFailure{session.closedCode, session.closedMessage};
  if (nowMs() >= it->second.expiresAtMs) return AuthFailure{kTokenInvalid, "access token expired"};
  return Grant{Caller{session.username, it->second.id}, it->second.signToken};
}

std::uint64_t AccountService::accessTokenId(std::string_view token) {
  std::lock_guard lock(mutex_);
  auto it = accessTokens_.find(std::string(token));
  return it == accessTokens_.end() ? 0 : it->second.id;
}

}  // namespace cloudsim
