// Decodes arbitrary JSON into the largest answer models (and, for an object,
// each of its values, as the response envelope hands on "result"), encodes
// them again and checks that the second decode equals the first; then runs
// every derived operation over what was decoded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "model/binding/BindingModels.h"
#include "model/camera/CameraModels.h"
#include "model/device/DeviceListModels.h"
#include "model/message/SystemMessageModels.h"
#include "model/purchase/PurchaseModels.h"
#include "model/service/WiFiModels.h"
#include "model/startup/StartUpModels.h"

namespace {

using namespace camclient::model;

// A fixed clock keeps runs reproducible.
constexpr Date kNow{1700000000.0};

// Walks a list that may be absent and passes on each item by reference. Every list visited through
// it is also checked for null items, even when the callback does nothing.
template <class T, class F>
void each(const ModelList<T>& list, F&& f) {
  if (!list) return;
  for (const auto& item : *list) {
    if (!item) std::abort();  // the mapper never leaves a gap inside a field's list
    f(*item);
  }
}

// The results are thrown away on purpose: the point is that the calls survive any decoded content.
// Each nested part may be absent and is tested before use.
void operations(const CameraModel& camera) {
  if (camera.base) {
    (void)camera.base->status();
    (void)camera.base->fwHaveNewVersion();
  }
  if (camera.capability) {
    (void)camera.capability->qualitiesArr();
    (void)camera.capability->isPtzCamera();
  }
  // Both monitor settings share one type, so a single loop over raw pointers covers them; the
  // camera keeps ownership.
  for (const auto* monitor : {camera.moveMonitorConfig.get(), camera.soundMonitorConfig.get()}) {
    if (!monitor) continue;
    each(monitor->policies, [](const Policy& p) {
      (void)p.formatStartTime();
      (void)p.formatEndTime();
    });
  }
  if (camera.cloudStorConfig) {
    each(camera.cloudStorConfig->policies, [](const Policy& p) { (void)p.formatStartTime(); });
  }
  // Takes the fixed clock, because the current time could make the same input behave differently
  // between runs.
  if (camera.cloudStorPlan) (void)camera.cloudStorPlan->serviceIsVaild(kNow);
  if (camera.tfcardConfig) (void)camera.tfcardConfig->tfStatus();
}

void operations(const CamerasModel& m) {
  each(m.infos, [](const CameraInfoModel& info) {
    if (info.info) operations(*info.info);
  });
}

void operations(const DevicesModel& m) {
  each(m.conDevices, [](const ConDeviceModel& d) {
    (void)d.conDeviceType();
    (void)d.conAcountType();
    (void)d.isShareDevice();
  });
  each(m.invites, [](const UserInviteModel& u) {
    each(u.invites, [](const InviteModel& i) {
      (void)i.inviteStatus();
      (void)i.inviteTime();
    });
  });
}

void operations(const TransactionsModel& m) {
  each(m.transactions, [](const TransactionModel& t) { (void)t.transactionStartTime(); });
}

void operations(const SystemMsgListModel& m) {
  each(m.messages, [](const SystemMsgModel& s) {
    (void)s.detailImageUrl();
    (void)s.createDate();
    (void)s.popAction();
  });
}

void operations(const DeviceBindStatus& m) {
  (void)m.bindStatus();
  (void)m.username();
}

void operations(const WiFiResponseModel& m) {
  // The empty callback still makes the walk abort on a null entry.
  if (m.result) each(m.result->wifilist, [](const WiFiListModel&) {});
}

void operations(const StartUpModel& m) {
  if (m.appVersion) each(m.appVersion->apps, [](const AppModel&) {});
}

// Decodes one model type and checks it. The call to operations is resolved by overload, so a type
// added to exerciseAll needs its own overload above.
template <Model M>
void exercise(const nlohmann::json& json) {
  DecodeReport report;
  const auto model = decodeModel<M>(json, &report);
  if (!model) {
    // A JSON object must always give a model, whatever its fields hold. Other kinds of value may
    // give none, and the run then ends quietly.
    if (json.is_object()) std::abort();
    return;
  }
  const auto again = decodeModel<M>(encodeModel(*model));
  // Compares models, not JSON text, so input that the first decode does not keep need not
  // reappear.
  if (!again || !(*again == *model)) std::abort();
  operations(*model);
  (void)decodeModelList<M>(json);
}

void exerciseAll(const nlohmann::json& json) {
  // Every type gets the same value whether it fits or not, which also tests fields of unexpected
  // kinds.
  exercise<CamerasModel>(json);
  exercise<CameraModel>(json);
  exercise<DevicesModel>(json);
  exercise<TransactionsModel>(json);
  exercise<SystemMsgListModel>(json);
  exercise<StartUpModel>(json);
  exercise<DeviceBindStatus>(json);
  exercise<WiFiResponseModel>(json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last argument turns exceptions off, so malformed input comes back as a discarded value and
  // is skipped.
  const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  exerciseAll(json);
  if (json.is_object()) {
    // Goes one level down only: an object with three keys leads to four passes, one for itself and
    // one for each value.
    for (const auto& [key, value] : json.items()) exerciseAll(value);
  }
  return 0;
}
