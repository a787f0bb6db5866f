#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the client
# need. Only what is missing is installed; with nothing missing it returns at
# once without touching apt.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev make clang-format git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  qt6-base-dev qt6-svg-dev qt6-webengine-dev libsdl2-dev libopenal-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libsodium-dev libcurl4-openssl-dev libssl-dev openssl zlib1g-dev
  nlohmann-json3-dev libsecret-1-dev libcpp-httplib-dev librlottie-dev
  # tools the tests drive
  ffmpeg xvfb xauth gnome-keyring dbus dbus-x11 iproute2 libsecret-tools xdotool trayer
  # screenshots of the root window in the black-box tests (xwd)
  x11-apps
  # a sound server with a null sink for the talk capture tests (and paplay, pactl)
  pulseaudio pulseaudio-utils
  # a local RTSP server for the RTSP reader's tests (GStreamer's, from Python)
  python3 python3-gi gir1.2-gstreamer-1.0 gir1.2-gst-rtsp-server-1.0
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
