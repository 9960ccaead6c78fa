#!/usr/bin/env bash
# Instructions per stereo sample of the echo engine's sample loop built for
# 64-bit ARM (aarch64), counted under qemu's user-mode emulator: exact and
# repeatable, the arm64 counterpart of tools/profile-stages.sh (callgrind runs
# only x86 code here). The engine's sources are cross-compiled as the Release
# build compiles them into tools/profile/StageProfile.cpp's driver, which
# renders noise at each setting; qemu logs every translated block's
# instructions (-d in_asm) and every block it runs (-d exec, with chaining
# off so none is skipped), and the instructions of the blocks run between the
# entry of the driver's measuredSpan() and its return are added up: the
# sample loop with everything it calls, as callgrind's inclusive count.
#
#   tools/count-arm64-instructions.sh [--seconds N] [SETTING...]
#
# SETTING: "defaults", "every stage" or a factory preset's name (default:
# defaults, every stage, 37 LAST LIGHT ON THE POND). Needs the packages of
# scripts/install-packages.sh --arm64 and perl. A second of audio takes about
# a minute per setting.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)

seconds=0.5
settings=()
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "count-arm64-instructions: unknown option $1" >&2; exit 2 ;;
        *) settings+=("$1"); shift ;;
    esac
done
[ ${#settings[@]} -gt 0 ] || settings=("defaults" "every stage" "37 LAST LIGHT ON THE POND")
for tool in aarch64-linux-gnu-g++ aarch64-linux-gnu-nm aarch64-linux-gnu-objdump qemu-aarch64-static perl; do
    command -v "$tool" >/dev/null || { echo "count-arm64-instructions: $tool is missing (scripts/install-packages.sh --arm64)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Release build's flags and the engine's own options (engine/dsp/
# CMakeLists.txt); GNU C++ as CMake asks for it, so FMA contraction is on as
# in the plug-in. No PIE, so the logged addresses are the binary's own.
aarch64-linux-gnu-g++ -std=gnu++17 -O3 -DNDEBUG -fno-semantic-interposition -fno-math-errno -Wno-psabi -no-pie \
    -I engine/dsp -I engine -I . engine/dsp/*.cpp state/FactoryPresets.cpp tools/profile/StageProfile.cpp \
    -o "$work/stage_profile"

# Where the measured span starts, and the instruction its call returns to.
aarch64-linux-gnu-nm "$work/stage_profile" > "$work/symbols"
aarch64-linux-gnu-objdump -d --no-show-raw-insn "$work/stage_profile" > "$work/code"
entry=$(awk '/measuredSpan/ { print $1; exit }' "$work/symbols" | sed 's/^0*//')
return_to=$(awk -v call="bl\t$entry <" 'found { sub(/:.*/, "", $1); print $1; exit } index($0, call) { found = 1 }' "$work/code")
[ -n "$entry" ] && [ -n "$return_to" ] || { echo "count-arm64-instructions: measuredSpan not found" >&2; exit 1; }

echo "| setting | instructions per stereo sample |"
echo "|---|---|"
for setting in "${settings[@]}"; do
    mkfifo "$work/log"
    perl -e '
        my ($entry, $back) = (hex $ARGV[0], hex $ARGV[1]);
        my (%length, $start, $n, $inBlock, $inside, $total);
        open my $log, "<", $ARGV[2] or die;
        while (<$log>) {
            if (/^Trace \d+: \S+ \[[0-9a-f]+\/([0-9a-f]+)\//) {
                my $pc = hex $1;
                if (! $inside) { $inside = 1 if $pc == $entry; }
                elsif ($pc == $back) { $inside = 0; }
                $total += $length{$pc} // die sprintf("no block at %x\n", $pc) if $inside;
            } elsif (/^IN:/) {
                ($inBlock, $start, $n) = (1, undef, 0);
            } elsif ($inBlock && /^0x([0-9a-f]+):\s/) {
                $start //= hex $1; ++$n;
            } elsif ($inBlock && /^\s*$/ && defined $start) {
                $length{$start} = $n; $inBlock = 0;
            }
        }
        print "$total\n";' "$entry" "$return_to" "$work/log" > "$work/count" &
    counter=$!
    frames=$(qemu-aarch64-static -L / -d in_asm,exec,nochain -D "$work/log" \
                 "$work/stage_profile" "$setting" "$seconds")
    wait "$counter"
    rm -f "$work/log"
    perl -e 'printf "| %s | %.0f |\n", $ARGV[0], $ARGV[1] / $ARGV[2]' "$setting" "$(cat "$work/count")" "$frames"
done
