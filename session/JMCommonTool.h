// Helpers of the A/V code: the audio-session hooks (nothing to set up on this
// system, so they report success), the per-camera folder under the documents
// folder, recording names, and text settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace camclient::session {

class JMCommonTool {
 public:
  static bool initAudioSessionForRecord() { return true; }
  static bool initAudioSessionForPlayer() { return true; }
  static bool exitAudioSession() { return true; }

  // {Documents}/{name}, the name made a safe single component (a camera
  // serial from the network never leaves the documents folder). The folder is
  // made, with any missing parents, when it is not there; a failure is
  // logged and the path still returned, so the later write fails in its turn.
  static std::string getCameraFolder(std::string_view name);
  // "{serial}_{yyyy-MM-dd_HH-mm-ss}.mp4" for the current local time.
  static std::string GetRecordFileNameWithSnCode(std::string_view serial);
  // getCameraFolder(serial)/{name}, the name made a safe component.
  static std::string GetRecordPathWithSNCode_fileName(std::string_view serial,
                                                      std::string_view name);

  // Stores the text in the application's settings and writes them to disk.
  static void saveNSStringToUserDefaultsWithKey_Value(std::string_view key, std::string_view value);
  static std::optional<std::string> getNSStringValueWithKey(std::string_view key);
};

}  // namespace camclient::session
