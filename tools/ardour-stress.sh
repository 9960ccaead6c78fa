#!/usr/bin/env bash
# Runs the Ardour session test's silence check under heavy load, to show
# whether Varnelle.vst3 ever exports silence or takes Ardour down when the
# host reconfigures it while its audio thread runs. Not part of CI.
#
#   tools/ardour-stress.sh [BUILD_DIR] [SESSIONS]
#
# BUILD_DIR (default: build) must hold daw_tests and the bundles; SESSIONS
# defaults to 8. The log goes to BUILD_DIR/ardour-stress/log.txt.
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
exit "$status"
