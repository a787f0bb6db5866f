// The facade's operations that go to the network.

#include "Framework/ErrorModel.h"
#include "cloud/NetManager.h"
#include "cloud/UACNetManager.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "cloud/registry/CamerasManagerRefresh.h"
#include "cloud/services/DeviceNetManager.h"
#include "model/registry/CamerasManager.h"
#include "platform/http.h"

namespace camclient::cloud {

namespace {

// No error gives no text. An error that carries no message also gives none, so a missing text
// alone does not prove success.
PlayViewDataManager::OptionalText errorText(const std::optional<ErrorModel>& error) {
  if (!error) return std::nullopt;
  return error->eMessage;
}

// The pointer to member lets one helper read either address of the stream. A null token (the
// failed case) and an answer without a stream both give none, so callers need no checks of their
// own.
PlayViewDataManager::OptionalText streamField(const std::shared_ptr<model::LiveSecToken>& token,
                                              model::OptionalText model::Stream::*member) {
  if (!token || !token->stream) return std::nullopt;
  return (*token->stream).*member;
}

}  // namespace

// Retries by calling itself from the completion, with attempt counting from 1. With a limit of 3,
// failures of attempts 1 and 2 each start the next request at once, without a pause, and a failure
// of attempt 3 is reported. Every kind of error is retried, including a camera without a summary;
// there all three attempts run nested on the calling thread before the first call returns.
void PlayViewDataManager::requestPlayToken(
    std::string deviceId, std::string reqType, std::string quality, int attempt,
    std::function<void(std::shared_ptr<model::LiveSecToken>, OptionalText)> done) {
  // Copies for the completion: the call below may run it before it returns.
  auto& service = DeviceNetManager::sharedInstance();
  // The strings are copied into the lambda, not moved, because the same call also passes them as
  // arguments and the order in which arguments are evaluated is not fixed.
  service.getSecToken_reqType_quality_complete(
      deviceId, reqType, quality,
      [this, deviceId, reqType, quality, attempt, done = std::move(done)](
          std::shared_ptr<model::LiveSecToken> token, std::optional<ErrorModel> error) mutable {
        // Only the error decides success. A token that lacks the wanted field still ends the
        // attempts, and the caller then gets neither an address nor an error text.
        if (!error) {
          done(std::move(token), std::nullopt);
        } else if (attempt < kPlayTokenAttempts) {
          // The captures are moved out here, which is why the lambda is mutable. It must therefore
          // run at most once: done is empty afterwards.
          requestPlayToken(std::move(deviceId), std::move(reqType), std::move(quality), attempt + 1,
                           std::move(done));
        } else {
          // The error is set on this path, so the fallback applies just when it has no message.
          // The final failure thus always hands on a text.
          done(nullptr, errorText(error).value_or(std::string(kServerInternalError)));
        }
      });
}

void PlayViewDataManager::getLocalPlayUrl_quality_complete(std::string_view deviceId,
                                                           std::string_view quality,
                                                           UrlCompletion complete) {
  // The request type and the field read from the answer belong together: "1" goes with localUrl,
  // "2" with wanUrl, and "3" with reqServer plus localUrl. Change one only with the other. The
  // last argument is the number of the first attempt; a higher start would leave fewer retries.
  requestPlayToken(std::string(deviceId), "1", std::string(quality), 1,
                   [complete = std::move(complete)](std::shared_ptr<model::LiveSecToken> token,
                                                    OptionalText error) {
                     if (complete)
                       complete(streamField(token, &model::Stream::localUrl), std::move(error));
                   });
}

void PlayViewDataManager::getUPNPPlayUrl_quality_complete(std::string_view deviceId,
                                                          std::string_view quality,
                                                          UrlCompletion complete) {
  requestPlayToken(std::string(deviceId), "2", std::string(quality), 1,
                   [complete = std::move(complete)](std::shared_ptr<model::LiveSecToken> token,
                                                    OptionalText error) {
                     if (complete)
                       complete(streamField(token, &model::Stream::wanUrl), std::move(error));
                   });
}

void PlayViewDataManager::getP2PserverStart_quality_complete(std::string_view deviceId,
                                                             std::string_view quality,
                                                             ServerCompletion complete) {
  requestPlayToken(std::string(deviceId), "3", std::string(quality), 1,
                   [complete = std::move(complete)](std::shared_ptr<model::LiveSecToken> token,
                                                    OptionalText error) {
                     if (!complete) return;
                     // The token is null after the final failure, so it is tested before reqServer
                     // is read. The server comes from the token itself and the address from its
                     // stream, so either can be present without the other.
                     complete(token ? token->reqServer : std::nullopt,
                              streamField(token, &model::Stream::localUrl), std::move(error));
                   });
}

void PlayViewDataManager::cameraIsInLocalNetwork_complete(std::string_view deviceId,
                                                          ProbeCompletion complete) {
  const auto url = getCameraLocalDirectProbeUrl(deviceId);
  if (!url) return;
  platform::HttpRequest probe;
  probe.method = platform::HttpMethod::Head;
  probe.url = *url;
  // Read once per probe, so a changed time-out applies to later probes and not to one already
  // sent.
  probe.timeout = std::chrono::milliseconds(localProbeTimeoutMs_.load());
  // The probe goes straight to the HTTP client instead of through a cloud client, and this code
  // gives it no token or signature: the address belongs to the camera, not to a cloud service.
  platform::HttpClient::shared().send(
      std::move(probe), [complete = std::move(complete)](platform::HttpResponse answer) {
        // Without any HTTP answer (time-out, refused, unreachable) nothing is said.
        if (!answer.ok() || answer.status == 0) return;
        // A 401 counts as reachable because something at the address did answer and merely asks
        // for credentials. So 204 and 401 give true, while 404 and 500 give false.
        const bool reachable =
            (answer.status >= 200 && answer.status < 300) || answer.status == 401;
        if (complete) complete(reachable);
      });
}

void PlayViewDataManager::setLocalProbeTimeout(std::chrono::milliseconds timeout) {
  // Kept as a bare millisecond count in an atomic, so it can be set on one thread while a probe
  // starts on another without a lock.
  localProbeTimeoutMs_ = timeout.count();
}

void PlayViewDataManager::cameraPtzControl_direction(std::string_view deviceId,
                                                     std::string_view direction) {
  // The result is dropped: a failed move is neither repeated nor made known to the caller.
  DeviceNetManager::sharedInstance().ptzControl_action_complete(deviceId, direction,
                                                                [](std::optional<ErrorModel>) {});
}

void PlayViewDataManager::cameraViewAngleDele_viewAngles_complete(
    std::string_view deviceId, std::span<const std::string> viewAngles,
    ErrorTextCompletion complete) {
  DeviceNetManager::sharedInstance().viewAngleRemove_viewAngles_complete(
      deviceId, viewAngles, [complete = std::move(complete)](std::optional<ErrorModel> error) {
        if (complete) complete(errorText(error));
      });
}

void PlayViewDataManager::cameraViewAngleTurn_viewAngle(std::string_view deviceId,
                                                        std::string_view viewAngle) {
  DeviceNetManager::sharedInstance().viewAngleTurn_viewAngle_complete(
      deviceId, viewAngle, [](std::optional<ErrorModel>) {});
}

void PlayViewDataManager::updateCameraInfo_complete(std::string_view deviceId,
                                                    ErrorTextCompletion complete) {
  // The tag is ignored, so the caller cannot tell which step spoke. For a single id, a failed
  // address step reports its error and ends the refresh; otherwise the report comes from the
  // information step, after the record has been updated.
  fetchCamerasSummaryInfoWithDeviceIds_complete(
      model::CamerasManager::sharedInstance(), {std::string(deviceId)},
      [complete = std::move(complete)](const std::string&, const std::optional<ErrorModel>& error) {
        if (complete) complete(errorText(error));
      });
}

void PlayViewDataManager::refreshTokenWithComplete(ErrorTextCompletion complete) {
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(
      [complete = std::move(complete)](std::optional<ErrorModel> error) {
        if (!complete) return;
        // Any other failure takes the same branch as success, so a caller must not read the
        // absence of a text as proof that the token was renewed.
        if (error && error->eCode == kSignedInElsewhereCode) {
          complete(error->eMessage);
        } else {
          complete(std::nullopt);
        }
      });
}

}  // namespace camclient::cloud
