#!/usr/bin/env bash
# Measures what the open, idle editor costs: starts the standalone
# application in a private X server with a window manager and an XSETTINGS
# daemon that sets the desktop's scale, lets it settle, then reads the CPU
# time (user + system) of each of its threads from /proc, first with the
# window shown and the reels turning, then with the window minimised, when
# nothing is drawn and only the framework's event loop and timers run (the
# floor). Each is printed as a share of one core; "editor above the floor" is
# the message thread's shown figure less its minimised one. The message
# thread, which paints and runs the editor's timer, is the process's main
# thread. No audio device is needed: without one the application runs its
# window alone.
#
#   tools/measure-editor-idle.sh [--seconds N] [--scale S] [--build DIR] [--app PATH]
#
# --seconds is the span of each of the two measurements (default 30).
# --scale is the desktop's scale, as Gdk/WindowScalingFactor (default 1);
# the framework reads that setting as a whole number, so 1, 2, 3 ... (a VST3
# host's content scale of 200 % takes the same path through the editor as 2).
# --app measures another build of the application (say, one kept from
# before a change) in place of DIR's.
#
# A figure to read, not a test: shared machines make it noisy, so compare
# runs made close together.
set -euo pipefail

seconds=30
scale=1
build=build
app=""
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --scale) scale=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --app) app=$(realpath -m -- "$2"); shift 2 ;;
        -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "measure-editor-idle: unknown option $1" >&2; exit 2 ;;
    esac
done
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "measure-editor-idle: --seconds takes a positive whole number" >&2
    exit 2
fi
# The framework takes Gdk/WindowScalingFactor as an integer and reads no
# fractional scale from the desktop (Xft/DPI only tells it to look again), so
# 1.5 cannot be shown this way; 2.0 is taken as 2.
if [[ $scale =~ ^([1-4])(\.0*)?$ ]]; then
    scale=${BASH_REMATCH[1]}
else
    echo "measure-editor-idle: --scale takes 1, 2, 3 or 4: the framework reads the desktop's scale" \
         "(Gdk/WindowScalingFactor) as a whole number, so $scale cannot be shown on Linux" >&2
    exit 2
fi
cd "$(dirname "$0")/.."

[ -n "$app" ] || app="$build/Varnelle_artefacts/Release/Standalone/Varnelle"
if [ ! -x "$app" ]; then
    echo "measure-editor-idle: no $app; build the target Varnelle_Standalone first" >&2
    exit 1
fi
for tool in xvfb-run openbox xdotool xsettingsd dump_xsettings xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "measure-editor-idle: $tool is missing; scripts/install-packages.sh --editor-idle installs it" >&2
        exit 1
    fi
done

# Run again inside a private X server large enough for the scaled window; a
# fresh home keeps the user's settings out of it and untouched.
if [ -z "${MEASURE_EDITOR_IDLE_INSIDE:-}" ]; then
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    side=$(( 760 * scale + 400 ))
    status=0
    HOME="$home" MEASURE_EDITOR_IDLE_INSIDE=1 \
        xvfb-run -a -s "-screen 0 ${side}x${side}x24" \
        "$0" --seconds "$seconds" --scale "$scale" --app "$app" || status=$?
    exit "$status"
fi

helpers=()
app_pid=""
cleanup() {
    [ -z "$app_pid" ] || { kill -TERM "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; }
    for helper in "${helpers[@]}"; do
        kill -TERM "$helper" 2>/dev/null || true
    done
}
trap cleanup EXIT

# The settings GTK desktops publish at this scale: the framework honours the
# window scaling factor; the DPIs (in 1/1024 dots per inch) are there as a
# desktop has them.
cat >"$HOME/xsettingsd.conf" <<EOF
Gdk/WindowScalingFactor $scale
Gdk/UnscaledDPI $(( 96 * 1024 ))
Xft/DPI $(( 96 * 1024 * scale ))
EOF
xsettingsd --config="$HOME/xsettingsd.conf" >"$HOME/xsettingsd.log" 2>&1 &
helpers+=($!)
openbox >/dev/null 2>&1 &
helpers+=($!)

# The application reads the settings once, as it starts.
served=""
for _ in $(seq 1 100); do
    if dump_xsettings 2>/dev/null | grep -q "^Gdk/WindowScalingFactor $scale\$"; then
        served=1
        break
    fi
    sleep 0.1
done
if [ -z "$served" ]; then
    echo "measure-editor-idle: the XSETTINGS daemon did not start (see $HOME/xsettingsd.log)" >&2
    exit 1
fi
sleep 0.5 # the window manager

"$app" >"$HOME/standalone.log" 2>&1 &
app_pid=$!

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

# The window in physical pixels: the standalone's 760-wide editor plus its
# frame, so at least 760 times the scale when the scale was taken up.
width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
if [ "${width:-0}" -lt $(( 760 * scale )) ]; then
    echo "measure-editor-idle: the window is $width pixels wide, not scaled by $scale" >&2
    exit 1
fi

# Prints "tid name ticks" for every thread: ticks = utime + stime.
sample() {
    for stat in /proc/"$app_pid"/task/*/stat; do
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

# Measures for $seconds and prints each thread, then the two key figures as
# "MESSAGE <share>" and "PROCESS <share>" lines for the summary.
measure() {
    local before after start_ns end_ns
    before=$(sample)
    start_ns=$(date +%s%N)
    sleep "$seconds"
    after=$(sample)
    end_ns=$(date +%s%N)
    awk -v pid="$app_pid" -v hz="$(getconf CLK_TCK)" -v wall="$(( (end_ns - start_ns) / 1000000 ))" '
        NR == FNR { before[$1] = $3; next }
        {
            used = ($3 - ($1 in before ? before[$1] : 0)) / hz
            total += used
            share = 100 * used / (wall / 1000)
            label = $1 == pid ? $2 " (message thread)" : $2
            printf "  thread %-7s %-28s %6.2f %% of one core\n", $1, label, share
            if ($1 == pid) message = share
        }
        END {
            printf "  over %.1f s of wall time\n", wall / 1000
            printf "MESSAGE %.2f\nPROCESS %.2f\n", message, 100 * total / (wall / 1000)
        }' <(echo "$before") <(echo "$after")
}

is_minimised() {
    xprop -id "$window" WM_STATE 2>/dev/null | grep -qi 'window state: Iconic'
}

echo "scale $scale, window $width pixels wide"
echo "shown, the reels turning:"
shown=$(measure)
grep -v '^MESSAGE\|^PROCESS' <<<"$shown"

xdotool windowminimize "$window"
for _ in $(seq 1 50); do
    is_minimised && break
    sleep 0.1
done
if ! is_minimised; then
    echo "measure-editor-idle: the window manager did not minimise the window" >&2
    exit 1
fi
sleep 2 # the last repaints and the window manager's work

echo "minimised, nothing drawn:"
hidden=$(measure)
grep -v '^MESSAGE\|^PROCESS' <<<"$hidden"

figure() { sed -n "s/^$1 //p" <<<"$2"; }
awk -v sm="$(figure MESSAGE "$shown")" -v sp="$(figure PROCESS "$shown")" \
    -v hm="$(figure MESSAGE "$hidden")" -v hp="$(figure PROCESS "$hidden")" -v scale="$scale" 'BEGIN {
        printf "scale %s            message thread   whole process (%% of one core)\n", scale
        printf "  shown              %8.2f        %8.2f\n", sm, sp
        printf "  minimised (floor)  %8.2f        %8.2f\n", hm, hp
        printf "editor above the floor: %.2f %% of one core (message thread)\n", sm - hm
    }'
