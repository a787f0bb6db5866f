#pragma once
// Readiness of one registry record, and the unused device kind enumeration.

#include <cstdint>
#include <optional>

#include "model/mapper/TextEnum.h"

namespace camclient::model {

enum DeviceState : std::int64_t {
  DeviceStateUnknown = 0,     // a new record; nothing decided yet
  DeviceStateReady = 1,       // summary, configuration and device-list entry all present
  DeviceStateIncomplete = 2,  // at least one of the three missing
};

// A case only for 0, 1 and 2.
constexpr std::optional<DeviceState> deviceStateFromRaw(std::int64_t raw) {
  return integerEnumFromRaw(raw, {DeviceStateUnknown, DeviceStateReady, DeviceStateIncomplete});
}

enum class DeviceType { PTZCamera, CardCamera, Gateway };

}  // namespace camclient::model
