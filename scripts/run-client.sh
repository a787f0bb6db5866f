#!/usr/bin/env bash
# run-client.sh BIN_DIR [camclient options...]
#
# Starts camclient from BIN_DIR. With a deployment (--deployment FILE among
# the options, or CAMCLIENT_DEPLOYMENT set) the client talks to that cloud and
# nothing else is started. Without one it brings up the local test bed first:
# the simulated cloud with a demo account of four cameras, the P2P servers and
# a simulated camera for each online camera, playing clips made with ffmpeg on
# first use. The test bed and the client then run in a network namespace of
# their own (only a loopback interface), so nothing either of them sends can
# leave the machine, LAN search included. The test bed stops when the client
# exits; the script exits with the client's status.
#
# CAMCLIENT_DEMO_CAMERAS=colours gives the demo account four online cameras
# instead, each playing a picture of one flat colour (red, green, blue, white),
# so that four live pictures can be told apart on the screen.
#
# The test bed keeps its state in BIN_DIR/../testbed-run (testbed-run-colours
# for the coloured cameras): the demo password file, the clips, and the demo's
# own settings and secret store (a private D-Bus session with its own keyring),
# so the demo never touches the user's settings or keyring.
set -euo pipefail

bin_dir=$(cd "${1:?usage: run-client.sh BIN_DIR [options]}" && pwd)
shift
client=$bin_dir/camclient
demo_account=demo@example.com

has_deployment() {
  [[ -n "${CAMCLIENT_DEPLOYMENT:-}" ]] && return 0
  local arg
  for arg in "$@"; do
    [[ "$arg" == --deployment || "$arg" == --deployment=* ]] && return 0
  done
  return 1
}

# ---------------------------------------------------------------- outer stage
if [[ "${CAMCLIENT_RUN_STAGE:-}" != inner ]]; then
  if has_deployment "$@" || [[ " $* " == *" --help "* || " $* " == *" --version "* ]]; then
    exec "$client" "$@"
  fi
  export CAMCLIENT_RUN_STAGE=inner
  export CAMCLIENT_RUN_USER_HOME=$HOME
  # X clients find the display through the socket file under /tmp/.X11-unix,
  # which a network namespace does not hide; the X authority file is named
  # explicitly because the demo runs with a HOME of its own.
  export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
  if [[ $(id -u) -eq 0 ]]; then
    exec unshare --net -- bash "$0" "$bin_dir" "$@"
  fi
  if command -v sudo >/dev/null; then
    echo "run-client: making a network namespace for the test bed (sudo)"
    # The loopback goes up as root; then the test bed and the client run as the user.
    exec sudo -E unshare --net -- bash -c 'ip link set lo up && exec "$@"' run-client \
      setpriv --reuid="$(id -u)" --regid="$(id -g)" --init-groups --inh-caps=-all -- \
      bash "$0" "$bin_dir" "$@"
  fi
  echo "run-client: the local test bed needs root or sudo for a network namespace of its own;" >&2
  echo "            give a deployment instead: make run DEPLOYMENT=FILE" >&2
  exit 2
fi

# ---------------------------------------------------------------- inner stage
# In the namespace: its loopback up (under sudo the outer stage did it).
if [[ $(id -u) -eq 0 ]]; then
  ip link set lo up
fi

state=$(cd "$bin_dir/.." && pwd)/testbed-run
# The coloured demo keeps a state of its own, so both demos may run at once.
[[ "${CAMCLIENT_DEMO_CAMERAS:-}" == colours ]] && state=$state-colours
run=$(mktemp -d -t camclient-testbed.XXXXXX)
mkdir -p "$state/media" "$state/home"
chmod 700 "$state" "$state/home"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Clips of the test pattern at two sizes and a tone, made once.
make_clip() {
  local target=$1
  shift
  [[ -s "$target" ]] && return 0
  echo "run-client: making $(basename "$target") with ffmpeg"
  ffmpeg -nostdin -loglevel error -y "$@" "$target.partial"
  mv "$target.partial" "$target"
}
h264=(-c:v libx264 -profile:v baseline -preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -bf 0
      -x264-params repeat-headers=1 -pix_fmt yuv420p -f h264)
make_clip "$state/media/hd.h264" -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 250 "${h264[@]}"
make_clip "$state/media/sd.h264" -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 250 "${h264[@]}"
make_clip "$state/media/tone.aac" -f lavfi -i sine=frequency=440:sample_rate=16000:duration=10 -ac 1 \
  -c:a aac -profile:a aac_low -b:a 32000 -f adts

# The demo password: made once, kept only in a file of the user's.
password_file=$state/demo-password
if [[ ! -s "$password_file" ]]; then
  (umask 077 && openssl rand -base64 12 | tr -d '/+=' >"$password_file")
fi
password=$(head -n1 "$password_file")

# A certificate for the simulated cloud, trusted by the client's deployment.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$run/key.pem" \
  -out "$run/cert.pem" -days 2 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1,DNS:localhost 2>/dev/null

servers=127.0.0.1,127.0.0.2,127.0.0.3
# id, name, online state (2 online, 1 offline, 8 hibernating), qualities, PTZ,
# what camera-sim plays: "yes" the test pattern, "no" nothing (no camera-sim),
# or a colour name: a picture of that colour at quality 2 only.
if [[ "${CAMCLIENT_DEMO_CAMERAS:-}" == colours ]]; then
  cameras=(
    "DEMO-000011-AAAAA|Red|2|2:SD|0|red"
    "DEMO-000012-BBBBB|Green|2|2:SD|0|lime"
    "DEMO-000013-CCCCC|Blue|2|2:SD|0|blue"
    "DEMO-000014-DDDDD|White|2|2:SD|0|white"
  )
else
  cameras=(
    "DEMO-000001-AAAAA|Porch|2|1:HD,2:SD|1|yes"
    "DEMO-000002-BBBBB|Garden|2|2:SD|0|yes"
    "DEMO-000003-CCCCC|Garage|1|1:HD,2:SD|0|no"
    "DEMO-000004-DDDDD|Nursery|8|2:SD|0|no"
  )
fi
(
  umask 077
  python3 - "$run/cameras.json" "$demo_account" "$password" "$servers" "${cameras[@]}" <<'EOF'
import json, sys
target, account, password, servers, *cameras = sys.argv[1:]
devices = []
for line in cameras:
    did, name, online, qualities, ptz = line.split("|")[:5]
    devices.append({
        "deviceId": did, "deviceType": "1", "conType": "0", "aliasName": name, "gateway": "local",
        "stunServers": servers,
        "general": {"deviceMode": "KR-P200"},
        "info": {
            "base": {"deviceId": did, "aliasName": name, "onlineStatus": int(online),
                     "accessKey": "ak-" + did.lower()},
            "capability": {"ptz": ptz, "privLiveStream": "1", "qualities": qualities,
                           "mic": True, "speaker": True},
            "livePolicy": {"p2p": "1", "relay": "1"},
        },
    })
json.dump({"gateways": {"local": "127.0.0.1"},
           "accounts": [{"username": account, "password": password, "devices": devices}]},
          open(target, "w"), indent=2)
EOF
  cat >"$run/cloud-sim.json" <<EOF
{
  "listen": {"host": "127.0.0.1", "port": 0},
  "tls": {"cert": "cert.pem", "key": "key.pem"},
  "portFile": "port",
  "requestLog": "requests.jsonl",
  "cameras": "cameras.json"
}
EOF
)

wait_for() {  # wait_for SECONDS WHAT COMMAND...
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS >= end)); then
      echo "run-client: $what did not come up; its output:" >&2
      cat "$run"/*.log >&2 || true
      exit 1
    fi
    sleep 0.2
  done
}

"$bin_dir/cloud-sim" --config "$run/cloud-sim.json" >"$run/cloud-sim.log" 2>&1 &
pids+=($!)
wait_for 30 "the simulated cloud" test -s "$run/port"
port=$(cat "$run/port")

"$bin_dir/p2p-server" --listen "$servers" >"$run/p2p-server.log" 2>&1 &
pids+=($!)
wait_for 30 "the P2P server" grep -q '"ready"' "$run/p2p-server.log"

for entry in "${cameras[@]}"; do
  IFS='|' read -r did _ _ _ _ played <<<"$entry"
  [[ "$played" != no ]] || continue
  videos=(--video "1=$state/media/hd.h264" --video "2=$state/media/sd.h264")
  if [[ "$played" != yes ]]; then
    make_clip "$state/media/colour-$played.h264" -f lavfi -i "color=c=$played:size=640x360:rate=25" \
      -frames:v 250 "${h264[@]}"
    videos=(--video "1=$state/media/colour-$played.h264" --video "2=$state/media/colour-$played.h264")
  fi
  (umask 077 && printf '%s\n' "ak-${did,,}" >"$run/$did.key")
  "$bin_dir/camera-sim" --did "$did" --servers "$servers" --access-key-file "$run/$did.key" \
    "${videos[@]}" --audio "$state/media/tone.aac" \
    >"$run/camera-$did.log" 2>&1 &
  pids+=($!)
  wait_for 30 "the simulated camera $did" grep -q '"online"' "$run/camera-$did.log"
done

base=https://127.0.0.1:$port
cat >"$run/deployment.json" <<EOF
{
  "uacUrl": "$base/api", "sdcUrl": "$base/api", "capUrl": "$base/api",
  "emcPortalUrl": "$base/api", "storePortalUrl": "$base/api",
  "agreementUrl": "$base/docs/agreement.htm", "privacyUrl": "$base/docs/privacy.htm",
  "cloudStorAgreementUrl": "$base/docs/cloud.htm", "OldKestrovaAppstoreAddress": "$base/app",
  "caFile": "cert.pem"
}
EOF

cat <<EOF

  Local test bed is up (simulated cloud at $base, P2P servers at $servers).
  Sign in with the demo account:
    account:        $demo_account
    password file:  $password_file
  The test bed stops when camclient exits.

EOF

# The demo's own settings and secret store: a HOME of its own and a private
# session bus whose keyring is unlocked with a key kept beside the demo state.
home=$state/home
keyring_key=$home/keyring-key
if [[ ! -s "$keyring_key" ]]; then
  (umask 077 && openssl rand -hex 16 >"$keyring_key")
fi
mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$run/runtime"
chmod 700 "$run/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$run/runtime
export CAMCLIENT_RUN_KEYRING_KEY=$keyring_key
unset DBUS_SESSION_BUS_ADDRESS CAMCLIENT_RUN_STAGE CAMCLIENT_RUN_USER_HOME

set +e
dbus-run-session -- bash -c '
  eval "$(gnome-keyring-daemon --unlock --components=secrets <"$CAMCLIENT_RUN_KEYRING_KEY" 2>/dev/null)"
  eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
  unset CAMCLIENT_RUN_KEYRING_KEY
  exec "$@"' run-client "$client" --deployment "$run/deployment.json" "$@"
status=$?
set -e
echo "run-client: camclient exited with status $status; stopping the test bed"
exit $status
