#!/usr/bin/env bash
# Instructions per stereo sample of each stage of the echo engine, counted by
# callgrind (exact and repeatable, unlike a timing on a shared machine). The
# engine's sources are compiled as the Release build compiles them, plus
# debug lines, into tools/profile/StageProfile.cpp's driver, which renders
# noise at each setting. Every instruction of the sample loop is charged to
# the stage whose code it came from (the outermost stage in its inline chain,
# so the shared fast maths counts where it is called); a library call counts
# where it is called from.
#
#   tools/profile-stages.sh [--source DIR] [--units avx2|baseline] [--seconds N] [SETTING...]
#
# --source: the tree whose engine is measured (default: this one), e.g. a
# worktree of an older commit, so before and after run the same driver.
# --units: the build of the sample loop (default avx2; valgrind runs no
# AVX-512). SETTING: "defaults", "every stage" or a factory preset's name
# (default: defaults, every stage and 37 LAST LIGHT ON THE POND).
# Needs g++, valgrind, addr2line and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)

source_dir=$here
units=avx2
seconds=2
settings=()
while [ $# -gt 0 ]; do
    case $1 in
        --source) source_dir=$(realpath -- "$2"); shift 2 ;;
        --units) units=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "profile-stages: unknown option $1" >&2; exit 2 ;;
        *) settings+=("$1"); shift ;;
    esac
done
# The sample loop's build for AVX2 was called processBlockWide before the
# AVX-512 build joined it.
case $units in
    avx2) function_name='processBlock(Avx2|Wide)\b' ;;
    baseline) function_name='processBlockBaseline\b' ;;
    *) echo "profile-stages: --units is avx2 or baseline" >&2; exit 2 ;;
esac
[ ${#settings[@]} -gt 0 ] || settings=("defaults" "every stage" "37 LAST LIGHT ON THE POND")
for tool in g++ valgrind addr2line python3; do
    command -v "$tool" >/dev/null || { echo "profile-stages: $tool is missing" >&2; exit 1; }
done
[ -f "$source_dir/engine/dsp/EchoEngine.cpp" ] || { echo "profile-stages: no engine in $source_dir" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Release build's flags (-O3, the engine's own options as that tree's
# CMakeLists.txt gives them) plus -g; no PIE, so the addresses callgrind
# reports are the binary's own.
engine_flags=(-fno-semantic-interposition)
grep -q -- -fno-math-errno "$source_dir/engine/dsp/CMakeLists.txt" && engine_flags+=(-fno-math-errno)
g++ -std=gnu++17 -O3 -DNDEBUG -g "${engine_flags[@]}" -Wno-psabi -no-pie \
    -I "$source_dir/engine/dsp" -I "$source_dir/engine" -I "$source_dir" \
    "$source_dir"/engine/dsp/*.cpp "$source_dir/state/FactoryPresets.cpp" "$here/tools/profile/StageProfile.cpp" \
    -o "$work/stage_profile"

# valgrind reports no AVX-512, so the engine picks its AVX2 build; the
# driver forces the baseline build when asked.
[ "$units" = baseline ] && export STAGE_PROFILE_BASELINE=1
index=0
for setting in "${settings[@]}"; do
    out="$work/callgrind.$index"
    frames=$(valgrind --tool=callgrind --dump-instr=yes --dump-line=no --compress-strings=no --compress-pos=no \
                 --collect-atstart=no --toggle-collect='*measuredSpan*' \
                 --callgrind-out-file="$out" "$work/stage_profile" "$setting" "$seconds" 2>"$work/valgrind.log") || {
        cat "$work/valgrind.log" >&2
        exit 1
    }
    echo "$setting	$frames	$out" >>"$work/runs"
    echo "profiled: $setting" >&2
    index=$((index + 1))
done

python3 - "$work/stage_profile" "$function_name" "$work/runs" "$units" <<'EOF'
import collections, re, subprocess, sys

binary, function_name, runs_file = sys.argv[1:4]

# Source file -> stage. Files not listed (the fast maths, the lane helpers,
# the standard library) are passed over for the next frame out.
stages = [
    ("engine: smoothing, crossfade, routing, mix", ["EchoEngine.cpp", "EchoEngine.h"]),
    ("tape heads (four-point reads)", ["TapeRing.h"]),
    ("burn saturator", ["BurnSaturator.h", "BurnSaturator.cpp", "BurnSoftening.h"]),
    ("tape tone, head bump, ghost", ["TapeTone.h", "TapeTone.cpp"]),
    ("wow and flutter", ["WowGenerator.h", "WowGenerator.cpp"]),
    ("glide", ["GlidePlayer.h", "GlidePlayer.cpp"]),
    ("echo filter", ["EchoFilter.h", "EchoFilter.cpp"]),
    ("squish", ["SquishCompressor.h", "SquishCompressor.cpp"]),
    ("width and stereo enhancer", ["WidthStage.h", "WidthStage.cpp", "StereoEnhancer.h", "StereoEnhancer.cpp",
                                   "EnvelopeFollower.h", "MicroDelay.h", "PhaseNetwork.h"]),
]
stage_of_file = {f: name for name, files in stages for f in files}

def costs_by_address(path):
    """Self cost of each instruction of the sample loop, plus the inclusive
    cost of each call it makes, charged to the calling instruction."""
    costs = collections.Counter()
    inside = False
    loop = re.compile(function_name)
    callee = ""
    skip_call_cost = False
    with open(path) as f:
        for line in f:
            if line.startswith("fn="):
                inside = loop.search(line) is not None
                continue
            if line.startswith("cfn="):
                callee = line
                continue
            # After a calls= line comes the call's inclusive cost at its call
            # site, which is counted like any other line, unless the callee is
            # a part of the sample loop itself (the compiler may split a piece
            # of it off, as "[clone .part.0]"), whose own lines are counted.
            if line.startswith("calls="):
                skip_call_cost = loop.search(callee) is not None
                continue
            if skip_call_cost:
                skip_call_cost = False
                continue
            if not inside or not line.startswith("0x"):
                continue
            parts = line.split()
            if len(parts) >= 2:
                costs[int(parts[0], 16)] += int(parts[1])
    return costs

runs = [line.rstrip("\n").split("\t") for line in open(runs_file)]
all_costs = [costs_by_address(path) for _, _, path in runs]
addresses = sorted(set().union(*[set(c) for c in all_costs]))

# One addr2line call: -i prints one line per inline frame, innermost first;
# each address is followed by address 0, whose "??:0" line marks where that
# address's chain ends.
query = "\n".join(f"{hex(a)}\n0x0" for a in addresses) + "\n"
lines = subprocess.run(["addr2line", "-i", "-e", binary], input=query, capture_output=True, text=True).stdout.splitlines()
chains, current = [], []
for line in lines:
    if line.startswith("??:"):
        chains.append(current)
        current = []
    else:
        current.append(line.split(":")[0].rsplit("/", 1)[-1])
stage_of_address = {}
for address, chain in zip(addresses, chains):
    # Innermost first: the outermost stage is the last stage file in the chain
    # below the sample loop's own file, so walk outward and keep the last stage
    # before EchoEngine.cpp; code written in EchoEngine.cpp itself is the engine's.
    stage = None
    for name in chain:
        if name in stage_of_file:
            if stage_of_file[name].startswith("engine"):
                stage = stage or stage_of_file[name]
                break
            stage = stage_of_file[name]
    stage_of_address[address] = stage or stages[0][0]

names = [name for name, _ in stages]
per_run = []
for (setting, frames, _), costs in zip(runs, all_costs):
    totals = collections.Counter()
    for address, cost in costs.items():
        totals[stage_of_address[address]] += cost
    per_run.append({k: v / int(frames) for k, v in totals.items()})

print(f"Instructions per stereo sample, {sys.argv[4]} build of the sample loop (callgrind)")
print()
print("| stage | " + " | ".join(setting for setting, _, _ in runs) + " |")
print("|---|" + "---|" * len(runs))
for name in names:
    print(f"| {name} | " + " | ".join(f"{r.get(name, 0.0):.0f}" for r in per_run) + " |")
print("| **whole sample loop** | " + " | ".join(f"**{sum(r.values()):.0f}**" for r in per_run) + " |")
EOF
