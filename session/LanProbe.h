// The camera LAN probe's rules: which addresses may receive the probe (it
// carries the camera's access key), the request body, and which answers
// count as "this camera is on the local network".
#pragma once

#include <string>
#include <string_view>

namespace camclient::session {

// True only for an http(s) URL whose host is a literal address in a
// private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local (169.254/16,
// fe80::/10) or loopback (127/8, ::1) range. Host names are refused: what
// they resolve to is not known here, and the key must never reach a public host.
bool probeAddressAllowed(std::string_view url);

// {"meta": {"locale": "zh", "localtz": "480"}, "data": {"accessKey": key}}
std::string probeRequestBody(std::string_view accessKey);

// True when `body` is a JSON object whose "result" object has the text
// "deviceId" equal to `cameraId`.
bool probeAnswerNamesCamera(std::string_view body, std::string_view cameraId);

}  // namespace camclient::session
