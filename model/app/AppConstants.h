#pragma once
// Application-wide constant texts.

#include <string_view>

namespace camclient::model {

// The tag the device-list refresh passes to its completion for the list and
// configuration steps.
inline constexpr std::string_view fetchDeviceListTag = "FetchDeviceList";

// Sent as "appName" and "appVendorCode" with every cloud request.
inline constexpr std::string_view kAppName = "kestrova";
inline constexpr std::string_view kAppVendorCode = "KRC";

// Notification names that are defined for the screens; nothing posts them yet.
inline constexpr std::string_view kRefreshCloudOrdersNotification = "RefreshCloudOrders";
inline constexpr std::string_view kRefreshUpgradingCamerasNotification = "RefreshUpgradingCameras";
inline constexpr std::string_view kShowSystemMessageDotNotification = "ShowSystemMessageDot";
inline constexpr std::string_view kHideSystemMessageDotNotification = "HideSystemMessageDot";
inline constexpr std::string_view kRefreshHomeDeviceListNotification = "RefreshHomeDeviceList";
inline constexpr std::string_view kCentralRemoteNotification = "CentralRemoteNotification";

}  // namespace camclient::model
