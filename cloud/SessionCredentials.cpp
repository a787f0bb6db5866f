/*
 * Keeps the session's tokens in memory beside their stored record and lets callers share one token
 * refresh. Tokens load from the record on first use; applyIssued and discard then replace memory
 * and record together and advance the epoch, which lets a late refresh answer be recognised.
 * Callers that need a usable token queue as waiters, the first of them starts the refresh, and
 * endRefresh hands the queue back. Where both mutexes are needed, refreshMutex_ is taken before
 * tokenMutex_.
 */
#include "cloud/SessionCredentials.h"

#include <utility>

#include "platform/user_defaults.h"

namespace camclient::cloud {

SessionCredentials& SessionCredentials::shared() {
  static SessionCredentials instance(platform::UserDefaults::standard(),
                                     std::string(kKeychainService));
  return instance;
}

SessionCredentials::SessionCredentials(platform::UserDefaults& defaults,
                                       std::string keychainService)
    : records_(std::make_unique<TokenRecordStore>(defaults, std::move(keychainService))) {}

// Replacing the store destroys the old one, so a reference obtained earlier from records() must
// not be used afterwards.
void SessionCredentials::useStorage(platform::UserDefaults& defaults, std::string keychainService) {
  auto records = std::make_unique<TokenRecordStore>(defaults, std::move(keychainService));
  std::lock_guard lock(tokenMutex_);
  records_ = std::move(records);
}

TokenRecordStore& SessionCredentials::records() {
  std::lock_guard lock(tokenMutex_);
  return *records_;
}

// The caller must hold tokenMutex_. The flag is set even when no record exists, so the store is
// asked only once and later changes must come through the setters.
void SessionCredentials::loadTokensLocked() const {
  if (tokensLoaded_) return;
  tokensLoaded_ = true;
  if (const auto record = records_->current()) {
    accessToken_ = record->accessToken;
    refreshToken_ = record->refreshToken;
  }
}

std::string SessionCredentials::accessToken() const {
  std::lock_guard lock(tokenMutex_);
  loadTokensLocked();
  return accessToken_.value_or("");
}

std::string SessionCredentials::refreshToken() const {
  std::lock_guard lock(tokenMutex_);
  loadTokensLocked();
  return refreshToken_.value_or("");
}

SessionCredentials::Signing SessionCredentials::signing() const {
  std::lock_guard lock(tokenMutex_);
  loadTokensLocked();
  // The sign token is read from the record under the same lock as the bearer token, so applyIssued
  // cannot slip in between and mix two answers.
  const auto record = records_->current();
  return {accessToken_.value_or(""),
          record && record->signToken ? *record->signToken : std::string()};
}

bool SessionCredentials::isAccessTokenExpired() const {
  std::shared_ptr<const OauthModel> record;
  {
    std::lock_guard lock(tokenMutex_);
    record = records_->current();
  }
  if (!record || !record->accessExpiresTmp) return false;
  // The comparison is strict: a stamp of 3700 still counts as usable at second 3700 and as run out
  // at 3701.
  return *record->accessExpiresTmp < currentSecondsTimestamp();
}

void SessionCredentials::useTokensOf(const OauthModel& record) {
  std::lock_guard lock(tokenMutex_);
  tokensLoaded_ = true;
  accessToken_ = record.accessToken;
  refreshToken_ = record.refreshToken;
}

void SessionCredentials::discard() {
  TokenRecordStore* records = nullptr;
  {
    std::lock_guard lock(tokenMutex_);
    tokensLoaded_ = true;
    accessToken_.reset();
    refreshToken_.reset();
    // Advancing the epoch makes applyIssued refuse a refresh that began before the sign-out, so
    // its answer cannot bring the tokens back.
    ++epoch_;
    records_->setCached(nullptr);
    records = records_.get();
  }
  // Persisting runs after the lock is released, so threads reading tokens do not wait for it.
  records->persistCurrent();
}

bool SessionCredentials::applyIssued(const OauthModel& record,
                                     std::optional<std::uint64_t> refreshEpoch) {
  TokenRecordStore* records = nullptr;
  {
    std::lock_guard lock(tokenMutex_);
    // A refresh begun at epoch 4 is dropped once the epoch is 5. Without a refreshEpoch the answer
    // is applied whatever happened before.
    if (refreshEpoch && *refreshEpoch != epoch_) return false;
    tokensLoaded_ = true;
    accessToken_ = record.accessToken;
    refreshToken_ = record.refreshToken;
    ++epoch_;
    // Memory first, under the token lock, so a request signed on another
    // thread sees bearer token and sign token of the same answer.
    records_->setCached(std::make_shared<const OauthModel>(record));
    records = records_.get();
  }
  records->persistCurrent();
  return true;
}

SessionCredentials::Snapshot SessionCredentials::snapshot() const {
  std::lock_guard lock(tokenMutex_);
  loadTokensLocked();
  return {epoch_, accessToken_.value_or(""), refreshToken_.value_or("")};
}

bool SessionCredentials::changedSince(std::uint64_t epoch) const {
  std::lock_guard lock(tokenMutex_);
  return epoch_ != epoch;
}

// The waiter is queued before start runs, so even a refresh that ends at once finds it. Calling
// start outside the lock matters because endRefresh takes the same non-recursive mutex.
void SessionCredentials::joinRefresh(Waiter waiter, const std::function<void()>& start) {
  bool opened = false;
  {
    std::lock_guard lock(refreshMutex_);
    waiters_.push_back(std::move(waiter));
    opened = !std::exchange(refreshing_, true);
  }
  if (opened) start();
}

void SessionCredentials::whenAccessTokenUsable(
    std::function<void(std::optional<ErrorModel>, bool)> ready,
    const std::function<void()>& start) {
  bool queued = false;
  bool opened = false;
  {
    std::lock_guard lock(refreshMutex_);
    // A refresh in flight makes the caller wait even if its token has not run out, since that
    // token is about to be replaced.
    if (refreshing_ || isAccessTokenExpired()) {
      waiters_.push_back([ready = std::move(ready)](std::optional<ErrorModel> error) mutable {
        ready(std::move(error), true);
      });
      queued = true;
      opened = !std::exchange(refreshing_, true);
    }
  }
  if (opened) start();
  // Here ready is still intact, because it is moved from only when queued.
  if (!queued) ready(std::nullopt, false);
}

// Emptying the queue and clearing the flag in one locked step leaves no waiter stranded: a later
// caller opens a new flight. The caller must run the returned waiters itself, outside the lock.
std::vector<SessionCredentials::Waiter> SessionCredentials::endRefresh() {
  std::vector<Waiter> waiters;
  std::lock_guard lock(refreshMutex_);
  waiters.swap(waiters_);
  refreshing_ = false;
  return waiters;
}

}  // namespace camclient::cloud
