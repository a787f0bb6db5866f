#pragma once
// The cloud's answers that describe the account's devices: the device list
// (DevicesModel), the device configuration with service addresses
// (CamerasSummaryModel) and the share invitations of one device
// (ShareUserInviteModel), with the enumerations that read their codes.

#include "model/ResultModel.h"

namespace camclient::model {

enum class ConDeviceType { Camera, Lock, BatteryCamera, Doorbell, Gateway };
inline constexpr auto kConDeviceTypes = makeTextEnum<ConDeviceType>({
    {ConDeviceType::Camera, "1"},
    {ConDeviceType::Lock, "2"},
    {ConDeviceType::BatteryCamera, "3"},
    {ConDeviceType::Doorbell, "4"},
    {ConDeviceType::Gateway, "8"},
});

enum class ConAcountType { Bound, Shared, ChildDevice };
inline constexpr auto kConAcountTypes = makeTextEnum<ConAcountType>({
    {ConAcountType::Bound, "0"},
    {ConAcountType::Shared, "1"},
    {ConAcountType::ChildDevice, "2"},
});

enum class InviteStatus { WaitingReceive, InviteSuccess, InviteExpired, InviteDeleted };
inline constexpr auto kInviteStatuses = makeTextEnum<InviteStatus>({
    {InviteStatus::WaitingReceive, "0"},
    {InviteStatus::InviteSuccess, "1"},
    {InviteStatus::InviteExpired, "2"},
    {InviteStatus::InviteDeleted, "3"},
});

// One entry of the device list.
struct ConDeviceModel : ResultModel {
  OptionalText deviceId;
  OptionalText mac;
  OptionalText deviceType;  // ConDeviceType raw value
  OptionalText aliasName;   // the name shown for the camera
  OptionalText conType;     // ConAcountType raw value
  bool conStatus = true;    // a share to this account is still in force
  OptionalText conTs;
  CAMCLIENT_MODEL_FIELDS(ConDeviceModel, deviceId, mac, deviceType, aliasName, conType, conStatus,
                         conTs)

  // `deviceType` ("1" when none); Camera for an unknown code.
  ConDeviceType conDeviceType() const;
  // `conType` ("0" when none); Bound for an unknown code.
  ConAcountType conAcountType() const;
  bool isShareVaild() const { return conStatus; }
  bool isShareDevice() const { return conType == "1"; }
};

// General data of one device.
struct DevGeneralModel : ResultModel {
  OptionalText deviceId;
  OptionalText deviceType;
  OptionalText deviceMode;
  OptionalText vendorCode;
  OptionalText accessPubKey;
  OptionalText accessPriKey;  // secret: never logged
  OptionalTextList slaves;    // ids of the devices attached to this one
  CAMCLIENT_MODEL_FIELDS(DevGeneralModel, deviceId, deviceType, deviceMode, vendorCode,
                         accessPubKey, accessPriKey, slaves)
};

// One share invitation.
struct InviteModel : ResultModel {
  OptionalText createTs;  // milliseconds since 1970
  OptionalText inviteCode;
  OptionalText slaveName;
  OptionalText slaveUid;
  OptionalText status;  // InviteStatus raw value
  OptionalText url;
  OptionalText validTs;
  CAMCLIENT_MODEL_FIELDS(InviteModel, createTs, inviteCode, slaveName, slaveUid, status, url,
                         validTs)

  // `status` ("0" when none); WaitingReceive for an unknown code.
  InviteStatus inviteStatus() const;
  // `createTs` as "yyyy.MM.dd HH:mm" local time; none when absent or no number.
  OptionalText inviteTime() const;
};

// The share invitations of one device.
struct UserInviteModel : ResultModel {
  OptionalText deviceId;
  OptionalText uid;
  ModelList<InviteModel> invites;
  CAMCLIENT_MODEL_FIELDS(UserInviteModel, deviceId, uid, invites)
};

// Answer of v1/get-share-info.
struct ShareUserInviteModel : ResultModel {
  ModelRef<UserInviteModel> userinvite;
  CAMCLIENT_MODEL_FIELDS(ShareUserInviteModel, userinvite)
};

// Home and room grouping of devices.
struct RegionModel : ResultModel {
  OptionalText homeId;
  OptionalText homeName;
  OptionalText rooms;
  OptionalText roomId;
  OptionalText roomName;
  OptionalTextList deviceIds;
  CAMCLIENT_MODEL_FIELDS(RegionModel, homeId, homeName, rooms, roomId, roomName, deviceIds)
};

// Answer of v2/device-list.
struct DevicesModel : ResultModel {
  ModelList<ConDeviceModel> conDevices;
  ModelList<DevGeneralModel> devGenerals;
  ModelList<RegionModel> regions;
  ModelList<UserInviteModel> invites;
  CAMCLIENT_MODEL_FIELDS(DevicesModel, conDevices, devGenerals, regions, invites)
};

// Service addresses of one device.
struct CameraSummaryModel : ResultModel {
  OptionalText devGatewayUrl;
  OptionalText deviceId;
  OptionalText gatewayUrl;  // host of every device-service call for this device
  OptionalText tunnelUrl;
  OptionalText cloudStorUrl;
  OptionalText devCloudStorUrl;
  OptionalText devEmcUrl;
  OptionalText emcUrl;
  OptionalText stunServers;  // the device's P2P server list
  CAMCLIENT_MODEL_FIELDS(CameraSummaryModel, devGatewayUrl, deviceId, gatewayUrl, tunnelUrl,
                         cloudStorUrl, devCloudStorUrl, devEmcUrl, emcUrl, stunServers)
};

// Answer of v1/dev-config.
struct CamerasSummaryModel : ResultModel {
  ModelList<CameraSummaryModel> devices;
  CAMCLIENT_MODEL_FIELDS(CamerasSummaryModel, devices)
};

}  // namespace camclient::model
