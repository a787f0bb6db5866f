// The signed-in user's folders and the names of what is kept there:
//
//   {Documents}/{user}                    personalPath
//   {Documents}/{user}/cover              camera cover pictures ({camera id}.jpg)
//   {Documents}/{user}/cover/temp         scratch file of a cover capture
//   {Pictures}/Kestrova/{user}            snapshots
//   {Videos}/Kestrova/{user}              recordings
//   {Videos}/Kestrova/{user}/.temp        temporary recordings awaiting their name
//
// {user} is the account name made a safe single path component, so a hostile
// name can never reach outside these folders; the mapping is fixed, so a
// user's folders are found again at every sign-in (with no account name
// stored, the folder is "%", never the parent folder itself). Only personalPath is fixed
// when the object is made; the other paths read the account name again at
// each call. One object per signed-in user, made after sign-in, dropped at
// sign-out. Main thread, except cameraVideoRecordPathWithFileName (any thread).
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace camclient::app {

class UserProfileManager {
 public:
  // The word in the snapshot and recording folders and in recording names.
  static constexpr std::string_view kProductFolder = "Kestrova";
  // What the media player puts in front of the temporary recordings it leaves
  // in .temp; the 20 characters after it become part of the final name.
  static constexpr std::string_view kTemporaryRecordingPrefix = "Kestrova-temp-";

  // The current user's object, made (with its folders) on the first call
  // after start or after resetInstance, for the account name stored then.
  static std::shared_ptr<UserProfileManager> shareInstance();
  static void resetInstance();

  const std::string& personalPath() const { return personalPath_; }
  std::string cameraPreviewPath() const;
  std::string cameraPreviewPathTemp() const;
  std::string cameraSnapPath() const;
  std::string cameraVideoRecordPath() const;
  std::string cameraVideoRecordTempPath() const;
  // The full path of a new recording in the movie folder:
  // "Kestrova-record-yyyy-MM-dd HH-mm-ss.mp4" for the current local time. A
  // fresh path on every call: when that name is taken (a file is there, or it
  // was handed out already), "-2", "-3", ... goes before the extension.
  std::string cameraVideoRecordPathWithFileName();
  // One second from now, on the main queue: moves each temporary recording
  // from .temp into the movie folder of the user stored then, as
  // "Kestrova-record-{20 characters after the prefix}.mov". Names without the
  // prefix, or with fewer than 20 characters after it, stay; an existing
  // recording is never replaced (that file stays in .temp).
  static void renameVideoFileName();
  // The current local date and time, "yyyy-MM-dd HH-mm-ss".
  static std::string dateStringWithDate();

  UserProfileManager(const UserProfileManager&) = delete;
  UserProfileManager& operator=(const UserProfileManager&) = delete;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit UserProfileManager(Key);  // made by shareInstance only

 private:
  std::string personalPath_;
  std::mutex namesMutex_;
  std::set<std::string> namesGiven_;  // recording paths handed out
};

}  // namespace camclient::app
