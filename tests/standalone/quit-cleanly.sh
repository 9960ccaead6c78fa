#!/usr/bin/env bash
# Starts the standalone application, waits for its window with the editor,
# and asks it to quit: once with SIGTERM (as a session logout does) and once
# by closing the window through the window manager (Alt+F4). Each time it must
# exit with status 0 and leave its settings, the plug-in state among them, in
# ~/.config/Varnelle.settings. Runs under tests/with-display.sh.
# Then with damaged settings files: each time the application starts, sets
# the damaged file aside unchanged, and quits with status 0 on SIGTERM,
# leaving a new settings file.
set -uo pipefail

app="$1"
settings="$HOME/.config/Varnelle.settings"
failures=0
passes=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$(dirname "$0")/windows.sh"
source "$(dirname "$0")/wait-for-exit.sh"

run_case() {
    local name=$1 how=$2 damaged=${3:-}
    rm -rf "$settings" "$settings".damaged-*
    if [ -n "$damaged" ]; then
        mkdir -p "$(dirname "$settings")"
        cp "$damaged" "$settings"
    fi
    "$app" >"$HOME/standalone-$name.log" 2>&1 &
    local pid=$!

    local window
    if ! window=$(wait_for_window); then
        fail "$name: no window titled Varnelle within 20 s"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return
    fi

    # The window holds the title bar and the plug-in's editor, a fixed
    # 760 x 760 pixels.
    local width height
    eval "$(xdotool getwindowgeometry --shell "$window")"
    width=$WIDTH
    height=$HEIGHT
    if [ "$width" -lt 760 ] || [ "$height" -lt 760 ]; then
        fail "$name: window is only ${width}x${height}, too small for the editor"
    fi

    # Let it run its audio and editor for a moment before quitting.
    sleep 1
    if ! kill -0 "$pid" 2>/dev/null; then
        fail "$name: the application ended by itself"
        wait "$pid" 2>/dev/null
        return
    fi

    case $how in
        sigterm) kill -TERM "$pid" ;;
        close) xdotool windowactivate --sync "$window" key alt+F4 ;;
    esac

    wait_for_exit "$pid"
    if [ "$exit_status" != "0" ]; then
        fail "$name: exit status $exit_status (log: $(tail -n 3 "$HOME/standalone-$name.log" | tr '\n' ' '))"
        return
    fi
    if ! grep -q 'name="filterState"' "$settings" 2>/dev/null; then
        fail "$name: no plug-in state saved in $settings"
        return
    fi
    if [ -n "$damaged" ]; then
        local kept
        kept=$(ls "$settings".damaged-* 2>/dev/null | head -n 1)
        if [ -z "$kept" ] || ! cmp -s "$kept" "$damaged"; then
            fail "$name: the damaged settings file was not set aside unchanged"
            return
        fi
    fi
    echo "ok: $name (window ${width}x${height}, exit status 0, state saved)"
    passes=$((passes + 1))
}

mkdir -p "$HOME"
run_case sigterm sigterm
run_case window-close close

# A plug-in state whose size the framework's decoder would allocate unchecked,
# and a file nested deeper than the framework's parser can recurse.
damaged_state="$HOME/damaged-state.settings"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="windowX" val="40"/>\n  <VALUE name="filterState" val="-5.AAAA"/>\n</PROPERTIES>\n' >"$damaged_state"
damaged_depth="$HOME/damaged-depth.settings"
{
    printf '<PROPERTIES>'
    printf '<a>%.0s' $(seq 100000)
    printf '</a>%.0s' $(seq 100000)
    printf '</PROPERTIES>\n'
} >"$damaged_depth"
run_case damaged-state sigterm "$damaged_state"
run_case damaged-depth sigterm "$damaged_depth"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
