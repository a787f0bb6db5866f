#!/usr/bin/env bash
# test-session.sh <command...>
# Runs a command the way every test expects to run: a temporary HOME and XDG
# folders (no test touches the user's files), an Xvfb display, a private D-Bus
# session bus and an unlocked gnome-keyring serving the Secret Service.
set -euo pipefail

if [[ "${CAMCLIENT_TEST_SESSION:-}" != inner ]]; then
  tmp_home=$(mktemp -d -t camclient-test-home.XXXXXX)
  trap 'rm -rf "$tmp_home"' EXIT
  mkdir -p "$tmp_home"/{.config,.cache,.local/share,runtime}
  chmod 700 "$tmp_home/runtime"
  export HOME=$tmp_home
  export XDG_CONFIG_HOME=$tmp_home/.config
  export XDG_CACHE_HOME=$tmp_home/.cache
  export XDG_DATA_HOME=$tmp_home/.local/share
  export XDG_RUNTIME_DIR=$tmp_home/runtime
  export CAMCLIENT_TEST_SESSION=inner
  set +e
  # -noreset: the display does not reset when its last client leaves, so a
  # test process connecting in that moment is not refused.
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" \
    dbus-run-session -- bash "$0" "$@"
  status=$?
  set -e
  exit $status
fi

# Inside the display and the bus: start the keyring with a known password so
# its login collection is created and unlocked.
eval "$(printf 'camclient-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
"$@"
