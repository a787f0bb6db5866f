/*
 * Keeps the settings in one in-memory JSON object, values_, and writes it to the file as a whole.
 * The constructor loads the file; getters copy values out under mutex_, and setters change them
 * under it and mark dirty_. synchronize() makes the text under mutex_ but writes it without, so
 * slow disk work does not hold up getters; the destructor calls it for changes still unsaved. If
 * load() can neither use the file nor rename it, writeBlocked_ makes synchronize() refuse.
 */
#include "platform/user_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "platform/file_io.h"
#include "platform/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// True when the value can be written as JSON (every text valid UTF-8).
bool serialisable(const json& value) {
  // With its default error handler dump() throws on invalid UTF-8, so a trial run finds a bad text
  // at any depth of the value.
  try {
    (void)value.dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// A free name next to `file` for a copy that could not be used.
fs::path asideName(const fs::path& file) {
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // For defaults.json at second 1000 this gives defaults.json.damaged-1000; if that name is taken,
  // -1, -2 and so on are added.
  const std::string base = file.string() + ".damaged-" + std::to_string(stamp);
  fs::path candidate = base;
  std::error_code ec;
  for (int i = 1; fs::exists(candidate, ec) || ec; ++i) {
    candidate = base + "-" + std::to_string(i);
  }
  return candidate;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  // Built once, even when several threads make the first call together; its destructor at program
  // exit saves pending changes.
  static UserDefaults instance(configDirectory("camclient") / "defaults.json");
  return instance;
}

fs::path UserDefaults::configDirectory(std::string_view appName) {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME");
      xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    base = file_io::homeDirectory() / ".config";
  }
  return base / std::string(appName);
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) { load(); }

UserDefaults::~UserDefaults() {
  bool dirty;
  {
    std::lock_guard lock(mutex_);
    // Copied in a block of its own because synchronize() locks mutex_ too, and a std::mutex must
    // not be locked twice by one thread.
    dirty = dirty_;
  }
  if (!dirty) return;
  if (auto result = synchronize(); !result) {
    log::error("defaults", "settings not saved at close: ", result.error);
  }
}

// Called by the constructor, before other threads can reach the object, so it takes no lock.
void UserDefaults::load() {
  std::string reason;
  {
    std::error_code ec;
    // A missing file is the normal first start. Other status errors, such as a folder that may not
    // be searched, go on and end as a load problem.
    if (fs::status(file_, ec).type() == fs::file_type::not_found) return;  // nothing stored yet
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad() || !fs::is_regular_file(file_, ec)) {
      reason = "the settings file cannot be read";
    } else {
      // With exceptions off, bad input gives a discarded value. An empty file is not valid JSON
      // either and is also set aside.
      json parsed = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
      if (parsed.is_discarded()) {
        reason = "the settings file is not valid JSON";
      } else if (!parsed.is_object()) {
        reason = "the settings file does not hold a JSON object";
      } else {
        values_ = std::move(parsed);
        return;
      }
    }
  }
  LoadProblem problem{reason, {}};
  const fs::path aside = asideName(file_);
  // After a successful move dirty_ is still false, so a new file appears only once a setting has
  // been changed.
  if (::rename(file_.c_str(), aside.c_str()) == 0) {
    problem.movedTo = aside;
    log::warning("defaults", reason, "; it was moved to ", aside.string(),
                 " and the settings start empty");
  } else {
    writeBlocked_ = true;
    log::error("defaults", reason, " and ", file_io::errnoText("could not be moved from", file_),
               "; it is left in place and will not be overwritten");
  }
  loadProblem_ = std::move(problem);
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Tested first because is_number_integer() is also true for unsigned numbers. The parser stores
  // 5 as unsigned, and it is returned as 5; 9223372036854775808 is one above the int64 maximum and
  // gives nullopt instead of wrapping to a negative number. A number such as 3.0 is a float and
  // gives nullopt too.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<UserDefaults::List> UserDefaults::list(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_array()) return std::nullopt;
  return it->get<List>();
}

std::optional<UserDefaults::Map> UserDefaults::map(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_object()) return std::nullopt;
  return it->get<Map>();
}

std::optional<json> UserDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

bool UserDefaults::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void UserDefaults::store(std::string_view key, json value) {
  std::lock_guard lock(mutex_);
  // Creates the key if it is new. dirty_ is set even when the value equals the old one, so the
  // next synchronize() writes.
  values_[std::string(key)] = std::move(value);
  dirty_ = true;
}

bool UserDefaults::setValue(std::string_view key, json value) {
  // Checked before store() takes the lock, so a long trial run does not block other threads.
  if (!serialisable(json(std::string(key))) || !serialisable(value)) {
    log::error("defaults", "a setting was refused: its key or value is not valid UTF-8");
    return false;
  }
  store(key, std::move(value));
  return true;
}

bool UserDefaults::setString(std::string_view key, std::string_view value) {
  return setValue(key, json(std::string(value)));
}

void UserDefaults::setInteger(std::string_view key, std::int64_t value) { store(key, value); }

void UserDefaults::setBoolean(std::string_view key, bool value) { store(key, value); }

bool UserDefaults::setList(std::string_view key, List value) {
  return setValue(key, json(std::move(value)));
}

bool UserDefaults::setMap(std::string_view key, Map value) {
  return setValue(key, json(std::move(value)));
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  // An unknown key leaves dirty_ as it was, so removing it causes no write.
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

UserDefaults::SyncResult UserDefaults::synchronize() {
  // Taken before mutex_ and held through the write, so an older text cannot replace a newer one.
  // Keep this order: taking writeMutex_ while holding mutex_ could deadlock with this method.
  std::lock_guard writeLock(writeMutex_);
  std::string text;
  {
    std::lock_guard lock(mutex_);
    // Tested before dirty_, so a blocked store reports failure even when nothing has changed.
    if (writeBlocked_) {
      return {false, "the settings file " + file_.string() +
                         " could not be read nor moved aside; it is not overwritten"};
    }
    if (!dirty_) return {};
    text = values_.dump(2) + "\n";
    // Cleared together with taking the text, not after the write. If a key is set to 2 while the
    // text holding 1 is being written, store() sets dirty_ again and the next call saves the 2;
    // clearing it afterwards would lose that change.
    dirty_ = false;
  }
  std::string error;
  if (file_io::writeAtomically(file_, text, error, 0700)) return {};
  {
    std::lock_guard lock(mutex_);
    dirty_ = true;  // try again next time
  }
  log::error("defaults", "settings not saved: ", error);
  return {false, error};
}

std::optional<UserDefaults::LoadProblem> UserDefaults::loadProblem() const {
  std::lock_guard lock(mutex_);
  return loadProblem_;
}

}  // namespace platform
