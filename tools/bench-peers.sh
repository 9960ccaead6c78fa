#!/usr/bin/env bash
# Measures what Varnelle costs next to two tape and delay peers, all hosted
# by our own renderer (varnelle-render --bench: CPU seconds spent in
# processBlock) on the same 20 s of stereo noise at 48 kHz. The four
# configurations run in alternating rounds, so that a load that comes and
# goes on the machine touches them alike, and each figure is the median of
# its rounds. Prints the figures and the ratios as a Markdown table.
#
#   tools/bench-peers.sh [--rounds N] [--build DIR] [--varnelle BUNDLE]
#
# Needs the Varnelle VST3 and varnelle-render built in DIR (default build/)
# and Calf's LV2 plug-ins (Debian's calf-plugins, installed by
# `scripts/install-packages.sh --bench-peers`). --varnelle measures another
# Varnelle.vst3 instead, such as a copy kept from an older build.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
build=build
varnelle=()
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --varnelle) varnelle=(--plugin "$2"); shift 2 ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench-peers: unknown option $1" >&2; exit 2 ;;
    esac
done
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "bench-peers: --rounds takes a positive whole number" >&2
    exit 2
fi

render="$build/tools/render/varnelle-render"
if [ ! -x "$render" ]; then
    echo "bench-peers: no $render; build the targets varnelle-render and Varnelle_VST3 first" >&2
    exit 1
fi

tape_uri=http://calf.sourceforge.net/plugins/TapeSimulator
delay_uri=http://calf.sourceforge.net/plugins/VintageDelay
if [ ! -d /usr/lib/lv2/calf.lv2 ]; then
    echo "bench-peers: Calf's LV2 plug-ins are missing; run scripts/install-packages.sh --bench-peers" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 20 s of white noise, 48 kHz, 16-bit stereo, at a quarter of full scale
# (about -17 dBFS RMS) from a seeded generator, so every run plays the same
# samples. awk writes the bytes: no other tool is needed.
seconds=20
rate=48000
frames=$((seconds * rate))
noise="$work/noise.wav"
{
    data_bytes=$((frames * 4))
    le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
    printf 'RIFF'; le32 $((36 + data_bytes)); printf 'WAVEfmt '
    le32 16; printf '\x01\x00\x02\x00'; le32 $rate; le32 $((rate * 4)); printf '\x04\x00\x10\x00'
    printf 'data'; le32 $data_bytes
    LC_ALL=C awk -v samples=$((frames * 2)) 'BEGIN {
        s = 20261214
        for (i = 0; i < samples; i++) {
            s = (s * 16807) % 2147483647           # Park and Miller: exact in doubles
            v = int((s / 2147483647 - 0.5) * 16384)  # -8192 .. 8191
            if (v < 0) v += 65536
            printf "%c%c", v % 256, int(v / 256)
        }
    }'
} >"$noise"

names=(
    "Varnelle, default settings"
    "Varnelle, every stage active"
    "Calf Tape Simulator, defaults"
    "Calf Vintage Delay, defaults"
)
# BURN 100, MEMORY 100, REPEATS 90, a glide, FILTER 300 Hz to 5 kHz, SQUASH,
# WIDTH 100, sync 1/4 D (at 120 BPM).
every_stage=(--set burn=100 --set memory=100 --set echo=90 --set glideDown=1 --set filterHp=300
             --set filterLp=5000 --set squish=SQUASH --set width=100 --set "sync=1/4 D" --bpm 120)

# Sets argv to the renderer's arguments for configuration $1.
arguments_for() {
    case $1 in
        0) argv=("${varnelle[@]}") ;;
        1) argv=("${varnelle[@]}" "${every_stage[@]}") ;;
        2) argv=(--plugin "$tape_uri") ;;
        3) argv=(--plugin "$delay_uri") ;;
    esac
}

# factors[i] holds the realtime factors of configuration i, one per round.
declare -a factors
for ((i = 0; i < ${#names[@]}; i++)); do factors[i]=""; done

for ((round = 1; round <= rounds; round++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
        arguments_for "$i"
        if ! out=$("$render" "${argv[@]}" --quiet --bench "$noise" 2>&1); then
            echo "bench-peers: ${names[i]} failed:" >&2
            echo "$out" >&2
            exit 1
        fi
        factor=$(printf '%s\n' "$out" | sed -n 's/^realtime factor: \([0-9.]*\).*/\1/p')
        if [ -z "$factor" ]; then
            echo "bench-peers: no realtime factor in the output for ${names[i]}:" >&2
            echo "$out" >&2
            exit 1
        fi
        factors[i]="${factors[i]} $factor"
        echo "round $round/$rounds: ${names[i]}: ${factor}x realtime" >&2
    done
done

# Median, lowest and highest of a list of numbers.
stats() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s %s\n", m, v[1], v[NR] }'; }

declare -a median low high
for ((i = 0; i < ${#names[@]}; i++)); do
    read -r median[i] low[i] high[i] < <(stats "${factors[i]}")
done

echo
echo "$rounds alternating rounds, 20 s of stereo noise at 48 kHz, $(date -u +%Y-%m-%d)"
echo
echo "| | realtime factor, median (range) | share of one core |"
echo "|---|---|---|"
for ((i = 0; i < ${#names[@]}; i++)); do
    awk -v name="${names[i]}" -v m="${median[i]}" -v lo="${low[i]}" -v hi="${high[i]}" \
        'BEGIN { printf "| %s | %.1f (%.1f to %.1f) | %.2f %% |\n", name, m, lo, hi, 100 / m }'
done
echo
echo "| cost ratio (CPU per second of audio) | |"
echo "|---|---|"
for pair in "1 2" "0 2" "1 3" "0 3"; do
    read -r a b <<<"$pair"
    awk -v na="${names[a]}" -v nb="${names[b]}" -v fa="${median[a]}" -v fb="${median[b]}" \
        'BEGIN { sub(/,.*/, "", nb); printf "| %s / %s | %.2f |\n", na, nb, fb / fa }'
done
