/*
 * Maps the codes of devices and invitations to enumerations in two steps, where an absent code
 * takes a default code and a code outside the table takes a default value, and formats an
 * invitation's creation time.
 */
#include "model/device/DeviceListModels.h"

#include "model/helpers/Timestamps.h"

namespace camclient::model {

ConDeviceType ConDeviceModel::conDeviceType() const {
  return kConDeviceTypes.fromRaw(deviceType.value_or("1")).value_or(ConDeviceType::Camera);
}

ConAcountType ConDeviceModel::conAcountType() const {
  return kConAcountTypes.fromRaw(conType.value_or("0")).value_or(ConAcountType::Bound);
}

InviteStatus InviteModel::inviteStatus() const {
  return kInviteStatuses.fromRaw(status.value_or("0")).value_or(InviteStatus::WaitingReceive);
}

OptionalText InviteModel::inviteTime() const {
  if (!createTs) return std::nullopt;
  return formatMillisecondsTimestamp("yyyy.MM.dd HH:mm", *createTs);
}

}  // namespace camclient::model
