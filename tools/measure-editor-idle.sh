#!/usr/bin/env bash
# Measures what the open, idle editor costs: starts the standalone
# application in a private X server with a window manager (as the tests do),
# lets it settle, then reads the CPU time (user + system) of each of its
# threads from /proc over a span of seconds and prints it as a share of one
# core. The message thread, which paints and runs the editor's timer, is the
# process's main thread. No audio device is needed: without one the
# application runs its window alone.
#
#   tools/measure-editor-idle.sh [--seconds N] [--build DIR] [--app PATH]
#
# --app measures another build of the application (say, one kept from
# before a change) in place of DIR's.
#
# A figure to read, not a test: shared machines make it noisy, so compare
# runs made close together.
set -euo pipefail

seconds=30
build=build
app=""
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --app) app=$(realpath -m -- "$2"); shift 2 ;;
        -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "measure-editor-idle: unknown option $1" >&2; exit 2 ;;
    esac
done
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "measure-editor-idle: --seconds takes a positive whole number" >&2
    exit 2
fi
cd "$(dirname "$0")/.."

[ -n "$app" ] || app="$build/Varnelle_artefacts/Release/Standalone/Varnelle"
if [ ! -x "$app" ]; then
    echo "measure-editor-idle: no $app; build the target Varnelle_Standalone first" >&2
    exit 1
fi

# Run again inside the private X server; a fresh home keeps the user's
# settings out of it and untouched.
if [ -z "${MEASURE_EDITOR_IDLE_INSIDE:-}" ]; then
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    status=0
    HOME="$home" MEASURE_EDITOR_IDLE_INSIDE=1 tests/with-display.sh "$0" --seconds "$seconds" --app "$app" || status=$?
    exit "$status"
fi

"$app" >"$HOME/standalone.log" 2>&1 &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Varnelle$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "measure-editor-idle: no window titled Varnelle within 30 s" >&2
    exit 1
fi

# Start-up work (decoding the pictures, the first paint) is not idle.
sleep 3

# Prints "tid name ticks" for every thread: ticks = utime + stime.
sample() {
    for stat in /proc/"$pid"/task/*/stat; do
        [ -r "$stat" ] || continue
        local line tid name
        line=$(cat "$stat" 2>/dev/null) || continue
        tid=${line%% *}
        name=${line#*(}
        name=${name%)*}
        # Fields after the name: state is field 3, utime 14, stime 15.
        echo "$tid ${name// /_} $(echo "${line##*) }" | awk '{ print $12 + $13 }')"
    done
}

before=$(sample)
start_ns=$(date +%s%N)
sleep "$seconds"
after=$(sample)
end_ns=$(date +%s%N)

hz=$(getconf CLK_TCK)
awk -v pid="$pid" -v hz="$hz" -v wall="$(( (end_ns - start_ns) / 1000000 ))" '
    NR == FNR { before[$1] = $3; next }
    {
        used = ($3 - ($1 in before ? before[$1] : 0)) / hz
        total += used
        share = 100 * used / (wall / 1000)
        label = $1 == pid ? $2 " (message thread)" : $2
        lines[++count] = sprintf("  thread %-7s %-28s %6.2f %% of one core", $1, label, share)
        if ($1 == pid) message = share
    }
    END {
        printf "over %.1f s of wall time:\n", wall / 1000
        for (i = 1; i <= count; i++) print lines[i]
        printf "message thread: %.2f %% of one core\n", message
        printf "whole process:  %.2f %% of one core\n", 100 * total / (wall / 1000)
    }' <(echo "$before") <(echo "$after")
