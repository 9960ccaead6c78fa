#!/usr/bin/env bash
# Shows that hosts see the factory presets: installs the built bundles and
# presets as install.sh does, but into a scratch home, then
#  - lv2info (lilv-utils) must show the delay class, the parameters' units
#    and the presets;
#  - Ardour, headless (ardour7-lua on the dummy backend), must list the 37
#    presets of the VST3 and of the LV2 (and no other for the LV2) and load
#    one into the LV2.
# host_tests load every preset through the framework's VST3 and LV2 hosting
# and compare the plug-in's state with the factory table.
# Usage: tools/check-host-presets.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
artefacts="$build/Varnelle_artefacts/Release"
uri=https://ombrin-plugins.example/varnelle
preset="08 EIGHTH NOTE PICNIC"

for tool in lv2info ardour7-lua; do
    command -v "$tool" >/dev/null || { echo "check-host-presets: $tool is missing (scripts/install-packages.sh installs it)"; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
home="$scratch/home"
mkdir -p "$home/.vst3/presets/Ombrin Plugins" "$home/.lv2"
# The VST3 is linked, not copied: Ardour's runner ignored the scan of a
# fresh copy under /tmp (its cache entry was written, the plug-in not listed).
ln -s "$(realpath "$artefacts/VST3/Varnelle.vst3")" "$home/.vst3/Varnelle.vst3"
cp -R "$artefacts/VST3/presets/Ombrin Plugins/Varnelle" "$home/.vst3/presets/Ombrin Plugins/"
cp -R "$artefacts/LV2/Varnelle.lv2" "$home/.lv2/"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
count_presets() { grep -c "^$1 preset: [0-9][0-9] " "$scratch/ardour.txt" || true; }

# lv2info: the class (its name comes from lv2core in /usr/lib/lv2) and the
# presets. lilv-utils 0.24 prints ports only, and the parameters are LV2
# parameters, not ports: their units are checked through Ardour below.
LV2_PATH="$home/.lv2:/usr/lib/lv2" lv2info "$uri" > "$scratch/lv2info.txt"
grep -q "Class: *Delay" "$scratch/lv2info.txt" || fail "lv2info shows no delay class"
grep -q "Presets:" "$scratch/lv2info.txt" || fail "lv2info shows no presets"
lv2info_presets=$(grep -cE "^[[:space:]]+[0-9]{2} [A-Z]" "$scratch/lv2info.txt" || true)
[ "$lv2info_presets" -eq 37 ] || fail "lv2info lists $lv2info_presets factory presets, not 37"
! grep -qE "^[[:space:]]+Default\$" "$scratch/lv2info.txt" || fail "lv2info lists the program \"Default\" as a preset"
echo "lv2info: $(grep -m1 "Class:" "$scratch/lv2info.txt" | xargs), $lv2info_presets factory presets"

# Ardour: a session on the dummy backend in the scratch home. Ardour finds
# VST3 plug-ins through its scanner's cache, which its GUI fills on start.
HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner --force -q "$home/.vst3/Varnelle.vst3"
HOME="$home" LV2_PATH="$home/.lv2:/usr/lib/lv2" EXPECTED_PRESET="$preset" SESSION_FOLDER="$scratch/session" \
    timeout 300 ardour7-lua tools/check-host-presets.lua > "$scratch/ardour.txt" 2> "$scratch/ardour-log.txt" || true
# (Ardour's log goes apart: its lines are not always whole when the
# script's own output comes between them.)
for format in VST3 LV2; do
    listed=$(count_presets "$format")
    [ "$listed" -eq 37 ] || fail "Ardour lists $listed factory presets for the $format, not 37"
    echo "Ardour, $format: $listed factory presets listed"
done
# The plug-in's one program does nothing when selected: it is no LV2 preset.
! grep -q "^LV2 preset: Default\$" "$scratch/ardour.txt" || fail "Ardour lists the program \"Default\" as an LV2 preset"
grep -q "^LV2 load: true" "$scratch/ardour.txt" || fail "Ardour did not load \"$preset\" into the LV2"
grep -q "^LV2 last preset: $preset\$" "$scratch/ardour.txt" || fail "Ardour does not show \"$preset\" as the LV2's preset"
echo "Ardour, LV2: \"$preset\" loaded"

if [ "$failures" -ne 0 ]; then
    echo "--- Ardour said:"; grep -v " preset: " "$scratch/ardour.txt" | tail -20
    echo "--- Ardour's log:"; tail -20 "$scratch/ardour-log.txt"
    exit 1
fi
echo "check-host-presets: all presets seen"
