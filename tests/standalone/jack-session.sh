#!/usr/bin/env bash
# The standalone application on a real JACK server: starts Debian's jackd
# with its dummy driver (48 kHz, 256-frame periods) under a server name of
# its own, so parallel runs never meet, and the application with settings
# that select JACK, as a user's choice in Options is kept
# (~/.config/Varnelle.settings: the framework's "audioSetup" with
# deviceType "JACK", and "shouldMuteInput" off). The probe then plays an
# impulse through it and records it. Finally the application must quit with
# status 0 on SIGTERM and have kept JACK in its settings. Exit status 77
# (skipped): the machine was too loaded for the server to keep time.
# Usage (under tests/with-display.sh, HOME a scratch folder):
#   jack-session.sh STANDALONE PROBE
set -uo pipefail

app=$1
probe=$2
export JACK_DEFAULT_SERVER="varnelle-test-$$"
failures=0
skip=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$(dirname "$0")/wait-for-exit.sh"

rm -rf "$HOME"
mkdir -p "$HOME/.config"
settings="$HOME/.config/Varnelle.settings"
cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

# Line-buffered: the probe reads the server's reports of each run as it ends.
stdbuf -oL -eL jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$HOME/jackd.log" 2>&1 &
jack_pid=$!
app_pid=""
stop_all() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    kill -TERM "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
}
trap stop_all EXIT

for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
if ! jack_lsp >/dev/null 2>&1; then
    echo "FAIL: jackd did not start: $(tail -n 3 "$HOME/jackd.log" | tr '\n' ' ')"
    exit 1
fi

"$app" >"$HOME/standalone.log" 2>&1 &
app_pid=$!

"$probe" "$HOME/jackd.log"
probe_status=$?
case $probe_status in
    0) ;;
    77) skip=1 ;;
    *) fail "the probe's checks (above)" ;;
esac

kill -TERM "$app_pid" 2>/dev/null
wait_for_exit "$app_pid"
app_pid=""
if [ "$exit_status" != 0 ]; then
    fail "the application's exit status on SIGTERM: $exit_status (log: $(tail -n 3 "$HOME/standalone.log" | tr '\n' ' '))"
elif ! grep -q 'deviceType="JACK"' "$settings"; then
    fail "the application no longer keeps JACK in $settings"
else
    echo "ok: the application quit with status 0, JACK kept in its settings"
fi

[ "$failures" -eq 0 ] || exit 1
[ "$skip" -eq 0 ] || exit 77
