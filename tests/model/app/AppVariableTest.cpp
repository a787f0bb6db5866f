/*
 * Checks the application's shared state object, from its initial values through changes of the
 * current camera id to reads on one thread during writes on another. Most tests build an instance
 * of their own, so nothing leaks between them through sharedInstance().
 */
#include <gtest/gtest.h>

#include <thread>

#include "model/app/AppConstants.h"
#include "model/app/AppVariable.h"

namespace camclient::model {
namespace {

TEST(AppVariable, StartsWithTheInitialValues) {
  const AppVariable state;
  EXPECT_FALSE(state.currentCameraId());
  EXPECT_EQ(state.netConfigEntrance(), NetEntrance::addDevice);
  EXPECT_FALSE(state.refreshCloudData());
  EXPECT_FALSE(state.refreshAlertData());
  EXPECT_EQ(state.appstoreVersion(), "");
  EXPECT_FALSE(state.pushToNotiMessage());
  EXPECT_EQ(state.startUpModel(), nullptr);
}

TEST(AppVariable, CurrentCameraIdIsSetReplacedAndCleared) {
  AppVariable state;
  state.setCurrentCameraId("D1");
  state.setCurrentCameraId("D1");
  EXPECT_EQ(state.currentCameraId(), "D1");
  state.setCurrentCameraId("D2");
  EXPECT_EQ(state.currentCameraId(), "D2");
  state.setCurrentCameraId(std::nullopt);
  EXPECT_FALSE(state.currentCameraId());
}

TEST(AppVariable, CurrentCameraIdIsSafeToReadWhileAnotherThreadWrites) {
  AppVariable state;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      state.setCurrentCameraId(i % 2 ? std::optional<std::string>("camera-with-a-long-id")
                                     : std::nullopt);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // The id is read once into a local copy. Testing and then reading again could meet a nullopt
    // written in between.
    const auto id = state.currentCameraId();
    if (id) {
      // Keep this an EXPECT: a failing ASSERT would return before join(), and destroying a
      // joinable thread ends the process.
      EXPECT_EQ(*id, "camera-with-a-long-id");
    }
  }
  writer.join();
}

TEST(AppVariable, SharedInstanceIsOneObject) {
  EXPECT_EQ(&AppVariable::sharedInstance(), &AppVariable::sharedInstance());
}

TEST(AppConstants, Texts) {
  EXPECT_EQ(fetchDeviceListTag, "FetchDeviceList");
  EXPECT_EQ(kAppName, "kestrova");
  EXPECT_EQ(kAppVendorCode, "KRC");
}

}  // namespace
}  // namespace camclient::model
