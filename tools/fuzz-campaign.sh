#!/usr/bin/env bash
# A long fuzzing campaign: runs each libFuzzer target of the sanitized build
# (build-sanitize/, made by scripts/sanitized-tests.sh) one after another.
#
#   tools/fuzz-campaign.sh [--runs N | --seconds S] [TARGET...]
#
# Default: 1,000,000 inputs per target, all targets. The campaign's
# corpus grows in build-sanitize/fuzz-campaign/TARGET/corpus, starting from
# the seed corpus in tests/fuzz/corpus/TARGET (which it never writes), and
# crashes land beside it as crash-*, leak-* or timeout-* files (an input
# that runs over 30 s counts as a hang). A crash, once
# fixed, goes into the seed corpus under a name that says what it was, so the
# test suite replays it on every run. Each target's log ends with libFuzzer's
# final figures (executions, cov: and ft: coverage).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-sanitize
limit=(-runs=1000000)
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) limit=(-runs="$2"); shift 2 ;;
        --seconds) limit=(-max_total_time="$2"); shift 2 ;;
        -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
        *) targets+=("$1"); shift ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_plugin_state fuzz_user_preset_file fuzz_frequency_text fuzz_render_options fuzz_vst3_state fuzz_lv2_state fuzz_standalone_settings)

[ -d "$build" ] || { echo "no $build: run scripts/sanitized-tests.sh first" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in "${targets[@]}"; do
    work="$build/fuzz-campaign/$target"
    mkdir -p "$work/corpus" "$work/home"
    log="$work/campaign-$(date -u +%Y%m%d-%H%M%S).log"
    echo "== $target: ${limit[*]}, log $log"
    if ! HOME="$(pwd)/$work/home" "$build/tests/fuzz/$target" "${limit[@]}" -timeout=30 -print_final_stats=1 \
            -artifact_prefix="$work/" "$work/corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
        echo "$target: FOUND A CRASH, see $log and $work/" >&2
        status=1
    fi
    grep -E '^#[0-9]+ +DONE|stat::number_of_executed_units|^Done [0-9]+ runs' "$log" | tail -3 || true
done
exit "$status"
