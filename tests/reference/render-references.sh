#!/usr/bin/env bash
# The stored reference renders (tests/engine/dsp/reference) made again through
# the built plug-in, as a user gets it: varnelle-render hosting the VST3 this
# build made, on the same burst noise, with the same three settings as
# ReferenceRenderTest.cpp (the defaults, every stage, and the settings it
# calls "37 LAST LIGHT ON THE POND", which are set one by one: that test's
# glide is the two-step glide up, the factory preset's today the three-step
# one). Each must stay within the engine test's
# bounds of the stored render: 1e-6 of full scale at the defaults, 1e-5 for
# the other two. In a cross build the programs run through the emulator
# given after the paths.
# Usage: render-references.sh REFERENCE_WAV RENDER REFERENCE_DIR [EMULATOR...]
set -uo pipefail

tool=$1
render=$2
references=$3
shift 3
emulator=("$@")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnelle-references.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

"${emulator[@]}" "$tool" noise 1.5 "$scratch/short.wav" || exit 2
"${emulator[@]}" "$tool" noise 7.5 "$scratch/long.wav" || exit 2

# name | input | tolerance | varnelle-render's options
cases=(
    "defaults|short|1e-6|"
    "every-stage|long|1e-5|--set burn=100 --set memory=100 --set echo=90 --set glideDown3=on --set filterHp=300 --set filterLp=5000 --set squish=SQUASH --set width=100 --set sync=1/4_D --bpm 140 --set mix=60"
    "last-light-on-the-pond|long|1e-5|--set sync=1/4_D --set echo=88 --set mix=45 --set pingPong=on --set memory=90 --set burn=92 --set glideUp2=on --set filterHp=350 --set filterLp=4400 --set squish=SQUASH --set width=100"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name input tolerance options <<< "$entry"
    # Words with spaces are written with underscores above.
    read -ra words <<< "$options"
    words=("${words[@]//_/ }")
    out="$scratch/$name.wav"
    if ! "${emulator[@]}" "$render" --quiet "${words[@]}" "$scratch/$input.wav" "$out" 2> "$scratch/render.err"; then
        echo "FAIL: $name: varnelle-render: $(cat "$scratch/render.err")"
        failures=$((failures + 1))
        continue
    fi
    if result=$("${emulator[@]}" "$tool" compare "$out" "$references/$name.f32" "$tolerance"); then
        echo "ok: $name: $result"
    else
        echo "FAIL: $name: $result"
        failures=$((failures + 1))
    fi
done

echo "$failures failed"
[ "$failures" -eq 0 ]
