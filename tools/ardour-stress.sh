#!/usr/bin/env bash
# Runs the Ardour session test's silence check under heavy load: the same
# session, import and export, once with no plug-in on the track and once with
# Varnelle.vst3, so Ardour's own rate of silent exports and crashes stands
# beside the rate with the plug-in. Not part of CI.
#
#   tools/ardour-stress.sh [--mode none|vst3|both] [BUILD_DIR] [SESSIONS]
#
# --mode: none (no plug-in), vst3, or both (the default: none first).
# BUILD_DIR (default: build) must hold daw_tests and the bundles; SESSIONS
# (per mode) defaults to 16. The logs go to BUILD_DIR/ardour-stress/MODE.txt.
# Needs stress-ng (scripts/install-packages.sh --stress).
set -euo pipefail
cd "$(dirname "$0")/.."

modes=(none vst3)
if [ "${1:-}" = --mode ]; then
    case "${2:-}" in
        none|vst3) modes=("$2") ;;
        both) ;;
        *) echo "ardour-stress: --mode takes none, vst3 or both" >&2; exit 2 ;;
    esac
    shift 2
fi
build=${1:-build}
sessions=${2:-16}
tests="$build/tests/daw/daw_tests"
[ -x "$tests" ] || { echo "no $tests: build the daw_tests target first" >&2; exit 2; }
command -v stress-ng > /dev/null || { echo "stress-ng is not installed (scripts/install-packages.sh --stress)" >&2; exit 2; }

out="$build/ardour-stress"
home="$out/daw-home"
mkdir -p "$home"

# CPU, memory and disk load, as a compile or a sanitizer build would bring.
stress-ng --cpu 2 --vm 1 --vm-bytes 2G --io 1 --timeout 3h --quiet &
stress=$!
trap 'kill "$stress" 2> /dev/null || true; wait "$stress" 2> /dev/null || true' EXIT
sleep 3

status=0
summary=()
for mode in "${modes[@]}"; do
    case $mode in
        none) test=ArdourSession.DISABLED_SessionsInARowWithoutAPlugInAreNeverSilent ;;
        vst3) test=ArdourSession.TenVst3SessionsInARowAreNeverSilent ;;
    esac
    log="$out/$mode.txt"
    echo "== $mode: $sessions sessions, log $log"
    env HOME="$PWD/$home" XDG_CONFIG_HOME="$PWD/$home/.config" XDG_CACHE_HOME="$PWD/$home/.cache" \
        XDG_DATA_HOME="$PWD/$home/.local/share" VARNELLE_DAW_SESSIONS="$sessions" \
        "$tests" --gtest_also_run_disabled_tests --gtest_filter="$test" > "$log" 2>&1 || status=1
    # silent: a complete export of pure digital silence. A session whose
    # script run ended by a signal shows its status (134 is SIGABRT, 139
    # SIGSEGV); one stopped by its 240 s limit, 124 or 137.
    silent=$(grep -c 'exported silence' "$log" || true)
    nothing=$(grep -c 'exported nothing' "$log" || true)
    crashed=$(grep -c -E 'Which is: (134|139)' "$log" || true)
    hung=$(grep -c -E 'Which is: (124|137)' "$log" || true)
    summary+=("$(printf '%-5s %8d %7d %16d %8d %5d' "$mode" "$sessions" "$silent" "$nothing" "$crashed" "$hung")")
done

echo "mode  sessions  silent  exported nothing  crashed  hung"
printf '%s\n' "${summary[@]}"
exit "$status"
