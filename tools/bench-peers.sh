#!/usr/bin/env bash
# Measures what Varnelle costs next to two tape and delay peers, all hosted
# by our own renderer (varnelle-render --bench: CPU seconds spent in
# processBlock) on the same stereo noise at 48 kHz: Varnelle at its defaults,
# with every stage active and in each factory preset, in 512-sample blocks
# and in small host buffers (32 samples; 1 sample for the defaults, every
# stage and Calf Tape Simulator). Every configuration runs once per round
# and the rounds follow one another, so that a load that comes and goes on
# the machine touches them alike; each figure is the median of its rounds
# with their range, and a cost at a small block is divided by the cost at
# 512 within each round. Prints Markdown tables.
#
#   tools/bench-peers.sh [--rounds N] [--seconds S] [--no-presets]
#                        [--build DIR] [--render PATH] [--varnelle BUNDLE]
#
# --rounds N      rounds (default 3)
# --seconds S     seconds of noise per run (default 20; 3 rounds with the
#                 presets take about 5 minutes on 2 cores)
# --no-presets    leave out the factory preset table
# --build DIR     the build tree holding varnelle-render and Varnelle.vst3
#                 (default build/)
# --render PATH   another varnelle-render (e.g. one kept from an older build)
# --varnelle B    another Varnelle.vst3 bundle, e.g. a copy kept from an
#                 older build; the presets are applied by the renderer
#
# Small-block figures compare only between runs of the same renderer: one
# that reads the CPU clock around every block adds that clock's cost to
# each block. Needs Calf's LV2 plug-ins (Debian's calf-plugins, installed by
# `scripts/install-packages.sh --bench-peers`).
set -euo pipefail
# Paths given on the command line are taken from where the script was started.
caller=$PWD
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s' "$caller/$1" ;; esac; }
cd "$(dirname "$0")/.."

rounds=3
seconds=20
presets=yes
build=build
render=""
varnelle=()
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=${2-}; shift 2 ;;
        --seconds) seconds=${2-}; shift 2 ;;
        --no-presets) presets=no; shift ;;
        --presets) presets=yes; shift ;;
        --build) build=$(absolute "${2-}"); shift 2 ;;
        --render) render=$(absolute "${2-}"); shift 2 ;;
        --varnelle) varnelle=(--plugin "$(absolute "${2-}")"); shift 2 ;;
        -h|--help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench-peers: unknown option $1" >&2; exit 2 ;;
    esac
done
for number in "$rounds" "$seconds"; do
    if ! [[ $number =~ ^[1-9][0-9]*$ ]] || [ "$number" -gt 3600 ]; then
        echo "bench-peers: --rounds and --seconds take a whole number from 1 to 3600" >&2
        exit 2
    fi
done

render=${render:-$build/tools/render/varnelle-render}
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

# White noise, 48 kHz, 16-bit stereo, at a quarter of full scale (about
# -17 dBFS RMS) from a seeded generator, so every run plays the same
# samples. awk writes the bytes: no other tool is needed.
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

# BURN 100, MEMORY 100, REPEATS 90, a glide, FILTER 300 Hz to 5 kHz, SQUASH,
# WIDTH 100, sync 1/4 D (at 120 BPM).
every_stage=(--set burn=100 --set memory=100 --set echo=90 --set glideDown=1 --set filterHp=300
             --set filterLp=5000 --set squish=SQUASH --set width=100 --set "sync=1/4 D" --bpm 120)

# The configurations: names[i], the block sizes blocks[i] each runs at (512
# first) and the renderer arguments arguments_for sets for it.
names=(
    "Varnelle, default settings"
    "Varnelle, every stage active"
    "Calf Tape Simulator, defaults"
    "Calf Vintage Delay, defaults"
)
blocks=("512 32 1" "512 32 1" "512 32 1" "512")
preset_names=()
if [ $presets = yes ]; then
    if ! listed=$("$render" --list-presets 2>&1) || [ -z "$listed" ]; then
        echo "bench-peers: $render lists no factory presets:" >&2
        echo "$listed" >&2
        exit 1
    fi
    mapfile -t preset_names <<<"$listed"
    for name in "${preset_names[@]}"; do
        names+=("$name")
        blocks+=("512 32")
    done
fi
first_preset=4
tape=2

arguments_for() {
    case $1 in
        0) argv=("${varnelle[@]}") ;;
        1) argv=("${varnelle[@]}" "${every_stage[@]}") ;;
        2) argv=(--plugin "$tape_uri") ;;
        3) argv=(--plugin "$delay_uri") ;;
        *) argv=("${varnelle[@]}" --preset "${names[$1]}") ;;
    esac
}

# factors[i/block] holds the realtime factors of configuration i at that
# block size, one per round in round order.
declare -A factors
runs=0
for ((i = 0; i < ${#names[@]}; i++)); do
    for block in ${blocks[i]}; do factors[$i/$block]=""; runs=$((runs + 1)); done
done

started=$SECONDS
for ((round = 1; round <= rounds; round++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
        arguments_for "$i"
        # The block sizes of one configuration back to back, so that their
        # ratio within the round sees the same load.
        for block in ${blocks[i]}; do
            if ! out=$("$render" "${argv[@]}" --block "$block" --quiet --bench "$noise" 2>&1); then
                echo "bench-peers: ${names[i]} at block $block failed:" >&2
                echo "$out" >&2
                exit 1
            fi
            factor=$(printf '%s\n' "$out" | sed -n 's/^realtime factor: \([0-9.]*\).*/\1/p')
            if [ -z "$factor" ]; then
                echo "bench-peers: no realtime factor in the output for ${names[i]} at block $block:" >&2
                echo "$out" >&2
                exit 1
            fi
            factors[$i/$block]="${factors[$i/$block]} $factor"
        done
    done
    echo "bench-peers: round $round/$rounds done ($runs runs, $((SECONDS - started)) s so far)" >&2
done

# Median, lowest and highest of a list of numbers.
stats() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s %s\n", m, v[1], v[NR] }'; }

# Round by round, the cost at a small block over the cost at 512 (the
# factor at 512 over the factor at the small block).
round_ratios() { paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk '{ printf "%s ", $1 / $2 }'; }

declare -A median low high
for key in "${!factors[@]}"; do
    read -r "median[$key]" "low[$key]" "high[$key]" < <(stats "${factors[$key]}")
done

# "m (lo to hi)" with one decimal, and a cost ratio with two.
factor_cell() { awk -v m="${median[$1]}" -v lo="${low[$1]}" -v hi="${high[$1]}" 'BEGIN { printf "%.1f (%.1f to %.1f)", m, lo, hi }'; }
ratio_cell() { read -r m lo hi < <(stats "$(round_ratios "${factors[$1/512]}" "${factors[$1/$2]}")"); awk -v m="$m" -v lo="$lo" -v hi="$hi" 'BEGIN { printf "%.2f (%.2f to %.2f)", m, lo, hi }'; }

echo
echo "$rounds rounds, $seconds s of stereo noise at 48 kHz, $(date -u +%Y-%m-%d)"
echo
echo "| block 512 | realtime factor, median (range) | share of one core |"
echo "|---|---|---|"
for ((i = 0; i < first_preset; i++)); do
    printf '| %s | %s | %s |\n' "${names[i]}" "$(factor_cell $i/512)" "$(awk -v m="${median[$i/512]}" 'BEGIN { printf "%.2f %%", 100 / m }')"
done
echo
echo "| cost ratio (CPU per second of audio), block 512 | |"
echo "|---|---|"
for pair in "1 2" "0 2" "1 3" "0 3"; do
    read -r a b <<<"$pair"
    awk -v na="${names[a]}" -v nb="${names[b]}" -v fa="${median[$a/512]}" -v fb="${median[$b/512]}" \
        'BEGIN { sub(/,.*/, "", nb); printf "| %s / %s | %.2f |\n", na, nb, fb / fa }'
done

echo
echo "| small host buffers | realtime factor at 32 | cost at 32 / cost at 512 | realtime factor at 1 | cost at 1 / cost at 512 |"
echo "|---|---|---|---|---|"
for ((i = 0; i < 3; i++)); do
    printf '| %s | %s | %s | %s | %s |\n' "${names[i]}" "$(factor_cell $i/32)" "$(ratio_cell $i 32)" "$(factor_cell $i/1)" "$(ratio_cell $i 1)"
done
echo
echo "Each cost ratio is taken within a round: median (lowest to highest round)."

if [ ${#preset_names[@]} -eq 0 ]; then
    exit 0
fi

echo
echo "| factory preset | realtime factor at 512 | cost / Calf Tape Simulator | realtime factor at 32 | cost at 32 / cost at 512 |"
echo "|---|---|---|---|---|"
tape_median=${median[$tape/512]}
costliest=$first_preset
preset_factors="" preset_factors32="" preset_ratios="" all_ratios=""
for ((i = first_preset; i < ${#names[@]}; i++)); do
    ratios=$(round_ratios "${factors[$i/512]}" "${factors[$i/32]}")
    read -r ratio_median _ _ < <(stats "$ratios")
    preset_factors+=" ${median[$i/512]}"
    preset_factors32+=" ${median[$i/32]}"
    preset_ratios+=" $ratio_median"
    all_ratios+=" $ratios"
    if awk -v a="${median[$i/512]}" -v b="${median[$costliest/512]}" 'BEGIN { exit !(a < b) }'; then
        costliest=$i
    fi
    printf '| %s | %s | %s | %s | %s |\n' "${names[i]}" "$(factor_cell $i/512)" \
        "$(awk -v t="$tape_median" -v v="${median[$i/512]}" 'BEGIN { printf "%.2f", t / v }')" \
        "$(factor_cell $i/32)" "$(ratio_cell $i 32)"
done
read -r m512 _ _ < <(stats "$preset_factors")
read -r m32 _ _ < <(stats "$preset_factors32")
read -r mratio _ _ < <(stats "$preset_ratios")
read -r _ lo_ratio hi_ratio < <(stats "$all_ratios")
awk -v n="${#preset_names[@]}" -v m="$m512" -v m32="$m32" -v t="$tape_median" -v r="$mratio" -v lo="$lo_ratio" -v hi="$hi_ratio" \
    'BEGIN { printf "| **median of the %d presets** | %.1f | %.2f | %.1f | %.2f (every preset and round: %.2f to %.2f) |\n", n, m, t / m, m32, r, lo, hi }'
printf '| **costliest: %s** | %s | %s | %s | %s |\n' "${names[costliest]}" "$(factor_cell $costliest/512)" \
    "$(awk -v t="$tape_median" -v v="${median[$costliest/512]}" 'BEGIN { printf "%.2f", t / v }')" \
    "$(factor_cell $costliest/32)" "$(ratio_cell $costliest 32)"
echo
echo "Cost / Calf Tape Simulator divides the medians at block 512 (Calf: $(awk -v t="$tape_median" 'BEGIN { printf "%.1f", t }')); the median row takes the median of the presets' medians."
