/*
 * Stamps an issued token record with its expiry times and turns it into JSON text and back. The
 * stamps are counted from the clock, so setExpiresTime must run before archive if the stored text
 * is to carry them. Sums stop at the 64-bit limits, and text without the expected class name and
 * object gives null.
 */
#include "cloud/OauthModel.h"

#include <limits>

#include "model/helpers/Date.h"
#include "model/helpers/TextParsing.h"
#include "model/helpers/Timestamps.h"

namespace camclient::cloud {
namespace {

constexpr std::string_view kArchiveClass = "OauthModel";

// A sum overflows only when both operands have the same sign, so the sign of b alone tells which
// end was passed.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

// lifetime * 3 / 4 without overflow, truncated toward zero.
std::int64_t threeQuarters(std::int64_t lifetime) {
  std::int64_t times3 = 0;
  if (!__builtin_mul_overflow(lifetime, 3, &times3)) return times3 / 4;
  // Dividing first keeps the product in range, and the remainder term restores what the division
  // dropped: 7 gives 3 + 2 = 5, as 21 / 4 does.
  return lifetime / 4 * 3 + (lifetime % 4) * 3 / 4;
}

}  // namespace

std::int64_t currentSecondsTimestamp() {
  return model::parseIntValue(model::makeSecondsTimestamp(model::Date::now())).value_or(0);
}

void OauthModel::setExpiresTime(const std::function<std::int64_t()>& clock) {
  const std::int64_t now = clock();
  refreshExpiresTmp = saturatingAdd(now, refreshExpiresIn.value_or(0));
  const std::int64_t now2 = clock();
  accessExpiresTmp = saturatingAdd(now2, threeQuarters(accessExpiresIn.value_or(0)));
}

std::string OauthModel::archive() const {
  const nlohmann::json root = {{"class", kArchiveClass}, {"object", model::encodeModel(*this)}};
  return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<OauthModel> OauthModel::unarchive(std::string_view bytes) {
  // With exceptions off, a parse failure yields a discarded value, which the object test then
  // rejects.
  const auto root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!root.is_object()) return nullptr;
  const auto cls = root.find("class");
  if (cls == root.end() || !cls->is_string() ||
      cls->get_ref<const std::string&>() != kArchiveClass) {
    return nullptr;
  }
  const auto object = root.find("object");
  if (object == root.end()) return nullptr;
  return model::decodeModel<OauthModel>(*object);
}

}  // namespace camclient::cloud
