#pragma once
// How a camera's live stream is reached: the answer of v1/live-sec-token and
// the `streamConfig` and `livePolicy` sections of its configuration.

#include "model/ResultModel.h"

namespace camclient::model {

struct Stream : ResultModel {
  OptionalText bitRate;
  OptionalText frameRate;
  OptionalText localUrl;  // play address inside the camera's LAN
  OptionalText no;
  OptionalText quality;
  OptionalText resHeight;
  OptionalText resWidth;
  OptionalText wanUrl;  // play address from outside, through UPnP
  CAMCLIENT_MODEL_FIELDS(Stream, bitRate, frameRate, localUrl, no, quality, resHeight, resWidth,
                         wanUrl)
};

// Answer of v1/live-sec-token. The key is spelled `encrytMode` on the wire.
struct LiveSecToken : ResultModel {
  OptionalText reqType;
  OptionalText reqServer;  // the P2P server of a type "3" answer
  ModelRef<Stream> stream;
  OptionalText token;  // secret: never logged
  OptionalText encrytMode;
  OptionalText sessionKey;  // secret: never logged
  CAMCLIENT_MODEL_FIELDS(LiveSecToken, reqType, reqServer, stream, token, encrytMode, sessionKey)
};

struct StreamConfig : ResultModel {
  ModelList<Stream> streams;
  CAMCLIENT_MODEL_FIELDS(StreamConfig, streams)
};

struct LivePolicy : ResultModel {
  OptionalText p2p;
  OptionalText relay;
  OptionalText rtmp;
  OptionalText upnp;  // "1" when a UPnP play address may be asked for
  CAMCLIENT_MODEL_FIELDS(LivePolicy, p2p, relay, rtmp, upnp)
};

}  // namespace camclient::model
