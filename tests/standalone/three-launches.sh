#!/usr/bin/env bash
# The application's own life on one home, as a user lives it: it writes its
# settings when it quits and reads them at the next start. Three starts and
# quits from a fresh home must show no alert and set no file aside:
# - with no audio device at all;
# - with JACK (Debian's jackd, dummy driver) chosen in the settings the first
#   start wrote;
# - with ALSA's null device chosen, where the machine's ALSA offers it;
# - with the settings file a link into another folder (as dotfile managers
#   make it), which must stay a link.
# Without a display the application must say so in one line, exit 1 and
# leave the settings file as it was.
# Usage (under tests/with-display.sh, HOME a scratch folder):
#   three-launches.sh STANDALONE
set -uo pipefail

app=$1
settings="$HOME/.config/Varnelle.settings"
failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$(dirname "$0")/windows.sh"
source "$(dirname "$0")/wait-for-exit.sh"

# launch NAME HOW: one start and quit (HOW: sigterm or close).
launch() {
    local name=$1 how=$2
    "$app" >"$HOME/$name.log" 2>&1 &
    local pid=$!
    local window
    if ! window=$(wait_for_window); then
        fail "$name: no window titled Varnelle within 20 s"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    # The alert would come up with the window; give it time to.
    sleep 1.5
    if alert_shown; then
        fail "$name: the settings alert is shown"
    fi
    case $how in
        sigterm) kill -TERM "$pid" ;;
        close) xdotool windowactivate --sync "$window" key alt+F4 ;;
    esac
    wait_for_exit "$pid"
    if [ "$exit_status" != 0 ]; then
        fail "$name: exit status $exit_status (log: $(tail -n 3 "$HOME/$name.log" | tr '\n' ' '))"
        return 1
    fi
    local aside
    aside=$(ls "$settings".damaged-* "$(readlink -f "$settings")".damaged-* 2>/dev/null | head -n 1)
    if [ -n "$aside" ]; then
        fail "$name: a settings file was set aside as $aside"
        rm -f "$settings".damaged-* "$(readlink -f "$settings")".damaged-*
        return 1
    fi
    if ! grep -q 'name="filterState"' "$settings"; then
        fail "$name: no plug-in state saved in $settings"
        return 1
    fi
    return 0
}

# three_launches NAME: first, second and third start on the settings there are.
three_launches() {
    local name=$1 ok=1
    launch "$name-1" sigterm || ok=0
    launch "$name-2" close || ok=0
    launch "$name-3" sigterm || ok=0
    [ $ok -eq 1 ] && { echo "ok: $name: three starts, no alert, nothing set aside"; passes=$((passes + 1)); }
    return $((1 - ok))
}

# set_audio_setup XML: the audio device set-up in the settings file, as the
# Options dialog leaves it once the user has chosen a device.
set_audio_setup() {
    python3 - "$settings" "$1" <<'PY'
import re, sys
path, setup = sys.argv[1], sys.argv[2]
text = open(path).read()
text, count = re.subn(r'<VALUE name="audioSetup"(/>| val="[^"]*"/>|>.*?</VALUE>)',
                      '<VALUE name="audioSetup">' + setup + '</VALUE>', text, flags=re.S)
if count == 0:
    text = text.replace('</PROPERTIES>', '<VALUE name="audioSetup">' + setup + '</VALUE></PROPERTIES>')
open(path, 'w').write(text)
PY
}

rm -rf "$HOME"
mkdir -p "$HOME"

# No audio device: the framework writes an empty set-up.
three_launches no-device

# No display: one line, exit 1, the settings file untouched.
cp "$settings" "$HOME/settings-before"
env -u DISPLAY "$app" >"$HOME/no-display.out" 2>"$HOME/no-display.err" &
pid=$!
wait_for_exit "$pid"
if [ "$exit_status" != 1 ]; then
    fail "no display: exit status $exit_status, not 1"
elif [ "$(wc -l <"$HOME/no-display.err")" -ne 1 ] || ! grep -q 'no display: set DISPLAY' "$HOME/no-display.err"; then
    fail "no display: not one clear line: $(head -c 300 "$HOME/no-display.err")"
elif ! cmp -s "$settings" "$HOME/settings-before" || ls "$settings".damaged-* >/dev/null 2>&1; then
    fail "no display: the settings file was touched"
else
    echo "ok: no display: $(cat "$HOME/no-display.err")"
    passes=$((passes + 1))
fi

# The settings file as a link into a dotfile folder: it stays a link, and the
# file it links to holds what the application saved.
mkdir -p "$HOME/dotfiles"
mv "$settings" "$HOME/dotfiles/Varnelle.settings"
ln -s ../dotfiles/Varnelle.settings "$settings"
if launch link sigterm; then
    if [ ! -L "$settings" ]; then
        fail "link: the settings link was replaced by a file"
    elif ! grep -q 'name="filterState"' "$HOME/dotfiles/Varnelle.settings"; then
        fail "link: the linked file holds no plug-in state"
    else
        echo "ok: link: the settings file is still a link to what was saved"
        passes=$((passes + 1))
    fi
fi
rm -f "$settings"
mv "$HOME/dotfiles/Varnelle.settings" "$settings"

# JACK, chosen in the settings the first start wrote.
export JACK_DEFAULT_SERVER="varnelle-life-$$"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$HOME/jackd.log" 2>&1 &
jack_pid=$!
trap 'kill -TERM "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null' EXIT
for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
if ! jack_lsp >/dev/null 2>&1; then
    fail "jack: jackd did not start: $(tail -n 3 "$HOME/jackd.log" | tr '\n' ' ')"
else
    set_audio_setup '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>'
    if three_launches jack && ! grep -q 'deviceType="JACK"' "$settings"; then
        fail "jack: JACK is no longer in the settings"
    fi
fi
kill -TERM "$jack_pid" 2>/dev/null
wait "$jack_pid" 2>/dev/null
trap - EXIT
unset JACK_DEFAULT_SERVER

# ALSA's null device as the default device.
printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
set_audio_setup '<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Default ALSA Output" audioInputDeviceName="Default ALSA Input" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>'
if launch alsa-probe sigterm && grep -q 'deviceType="ALSA"' "$settings" && grep -q 'audioOutputDeviceName="Default ALSA Output"' "$settings"; then
    three_launches alsa-null
else
    echo "skipped: alsa-null: this machine's ALSA offers no null device to the application"
fi
rm -f "$HOME/.asoundrc"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
