#!/usr/bin/env bash
# A pluginval campaign: strictness 10 with the test order shuffled from many
# random seeds, one run per seed, on the built plug-in.
#
#   tools/pluginval-campaign.sh [--seeds N] [--editor] [BUILD_DIR | PLUGIN]
#
# Default: 50 seeds on BUILD_DIR/Varnelle_artefacts/Release/VST3/Varnelle.vst3
# (BUILD_DIR defaults to build); PLUGIN may be any .vst3 bundle. Without
# --editor the editor tests are skipped; with it each run gets its own
# private X server with a window manager (tests/with-display.sh).
#
# pluginval is found as the conformance tests find it ($VARNELLE_PLUGINVAL,
# ../shared/tools/bin, PATH). The logs go to
# BUILD_DIR/pluginval-campaign/DATE/: a passing seed's log is removed, a
# failing one stays as seed-SEED.log. A failure, once fixed at its cause,
# adds its seed to the seeds of tests/conformance/CMakeLists.txt, so the test
# suite replays that order on every run.
set -euo pipefail
cd "$(dirname "$0")/.."

seeds=50
editor=false
while [ $# -gt 0 ]; do
    case "$1" in
        --seeds) seeds=$2; shift 2 ;;
        --editor) editor=true; shift ;;
        -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
        *) break ;;
    esac
done
target=${1:-build}
if [ -d "$target/Varnelle_artefacts" ]; then
    build=$target
    plugin="$target/Varnelle_artefacts/Release/VST3/Varnelle.vst3"
else
    build=build
    plugin=$target
fi
[ -d "$plugin" ] || { echo "no $plugin: build the Varnelle_VST3 target first" >&2; exit 2; }
plugin=$(realpath "$plugin")

work="$build/pluginval-campaign/$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$work/home"
work=$(realpath "$work")
run=(tests/conformance/run-conformance.sh pluginval CONFIGURED= "$(realpath -m ../shared/tools/bin)"
     --strictness-level 10 --randomise --timeout-ms 300000)
if $editor; then
    run=(tests/with-display.sh "${run[@]}")
else
    run+=(--skip-gui-tests)
fi

echo "pluginval campaign: $seeds seeds on $plugin, logs in $work"
failed=()
for ((i = 1; i <= seeds; ++i)); do
    seed=$(printf '0x%08x' "$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')")
    log="$work/seed-$seed.log"
    started=$SECONDS
    if HOME="$work/home" "${run[@]}" --random-seed "$seed" --validate "$plugin" > "$log" 2>&1; then
        echo "$i/$seeds $seed passed ($((SECONDS - started)) s)"
        rm -f "$log"
    else
        code=$?
        [ "$code" -ne 77 ] || { cat "$log" >&2; exit 2; }
        echo "$i/$seeds $seed FAILED (status $code), see $log"
        failed+=("$seed")
    fi
done
echo "pluginval campaign: $seeds seeds, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
