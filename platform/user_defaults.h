// Settings of the application: typed values under text keys, kept in memory
// and written to a JSON file by synchronize().
//
// The file is a JSON object (key -> value). A write goes to a temporary file
// in the same folder, which is flushed to disk and then renamed over the old
// file, so a crash leaves either the old or the new settings, never a mix. A
// file that cannot be read or parsed is moved aside (renamed next to itself,
// never deleted) and reported through loadProblem() and the log. All
// operations may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UserDefaults {
 public:
  using List = nlohmann::json::array_t;
  using Map = nlohmann::json::object_t;

  // The application's settings: configDirectory("camclient")/"defaults.json",
  // loaded on first use.
  static UserDefaults& standard();

  // $XDG_CONFIG_HOME/<appName>, or ~/.config/<appName> when XDG_CONFIG_HOME
  // is unset, empty or not an absolute path.
  static std::filesystem::path configDirectory(std::string_view appName);

  // Loads `file` if it exists. Folders on its path are made (mode 0700) when
  // the settings are first written.
  explicit UserDefaults(std::filesystem::path file);
  // Writes changes not yet synchronised; a failure is logged.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // Each getter gives the value only when the key holds that kind of value.
  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<List> list(std::string_view key) const;
  std::optional<Map> map(std::string_view key) const;
  std::optional<nlohmann::json> value(std::string_view key) const;
  bool contains(std::string_view key) const;

  // Setters replace what the key held. A text (also inside a list or map,
  // keys included) that is not valid UTF-8 cannot be written as JSON: such a
  // value is refused (false, logged) and the key keeps its old value.
  bool setString(std::string_view key, std::string_view value);
  void setInteger(std::string_view key, std::int64_t value);
  void setBoolean(std::string_view key, bool value);
  bool setList(std::string_view key, List value);
  bool setMap(std::string_view key, Map value);
  bool setValue(std::string_view key, nlohmann::json value);
  void remove(std::string_view key);

  struct SyncResult {
    bool ok = true;
    std::string error;  // why the settings are not on disk
    explicit operator bool() const { return ok; }
  };
  // Writes the settings if anything changed since the last write. On failure
  // the changes stay in memory and the next call tries again.
  SyncResult synchronize();

  struct LoadProblem {
    std::string reason;
    std::filesystem::path movedTo;  // where the old file now is; empty if it could not be moved
  };
  // Set when the file existed but could not be used at load time. If it
  // could not be moved aside either, synchronize() refuses to overwrite it.
  std::optional<LoadProblem> loadProblem() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  void store(std::string_view key, nlohmann::json value);

  const std::filesystem::path file_;
  mutable std::mutex mutex_;  // guards the fields below
  nlohmann::json values_ = nlohmann::json::object();
  bool dirty_ = false;
  bool writeBlocked_ = false;
  std::optional<LoadProblem> loadProblem_;
  std::mutex writeMutex_;  // one write at a time, in the order taken
};

}  // namespace platform
