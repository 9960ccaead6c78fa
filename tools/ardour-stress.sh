#!/usr/bin/env bash
# Runs the Ardour session test's silence check under heavy load, to show
# whether Varnelle.vst3 ever exports silence or takes Ardour down when the
# host reconfigures it while its audio thread runs. Not part of CI.
#
#   tools/ardour-stress.sh [BUILD_DIR] [SESSIONS]
#
# BUILD_DIR (default: build) must hold daw_tests and the bundles. A build
# configured with -DVARNELLE_VST3_CALL_TRACE=ON also writes every session's
# calls with their threads to BUILD_DIR/ardour-stress/trace.txt; with
# VARNELLE_VST3_GATE=0 in the environment that build runs without the gate,
# as the framework alone would.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
sessions=${2:-8}
tests="$build/tests/daw/daw_tests"
[ -x "$tests" ] || { echo "no $tests: build the daw_tests target first" >&2; exit 2; }
command -v stress-ng > /dev/null || { echo "stress-ng is not installed (apt-get install stress-ng)" >&2; exit 2; }

out="$build/ardour-stress"
home="$out/daw-home"
mkdir -p "$home"
export VARNELLE_VST3_TRACE_FILE="$PWD/$out/trace.txt"
rm -f "$VARNELLE_VST3_TRACE_FILE"

# CPU, memory and disk load, as a compile or a sanitizer build would bring.
stress-ng --cpu 2 --vm 1 --vm-bytes 2G --io 1 --timeout 1800s --quiet &
stress=$!
trap 'kill "$stress" 2> /dev/null || true; wait "$stress" 2> /dev/null || true' EXIT
sleep 3

status=0
env HOME="$PWD/$home" XDG_CONFIG_HOME="$PWD/$home/.config" XDG_CACHE_HOME="$PWD/$home/.cache" \
    XDG_DATA_HOME="$PWD/$home/.local/share" VARNELLE_DAW_SESSIONS="$sessions" \
    "$tests" --gtest_filter='ArdourSession.TenVst3SessionsInARowAreNeverSilent' | tee "$out/log.txt" || status=$?

# Ardour's crashes show as sessions whose script run ended by a signal (status 139 is SIGSEGV, 134 SIGABRT).
echo "silent sessions: $(grep -c 'exported silence' "$out/log.txt" || true)"
echo "crashed sessions: $(grep -c -E 'Which is: (134|139)' "$out/log.txt" || true)"
[ -f "$VARNELLE_VST3_TRACE_FILE" ] && echo "call trace: $VARNELLE_VST3_TRACE_FILE"
exit "$status"
