#!/usr/bin/env bash
# Runs one of the plug-in developers' conformance tools on a built plug-in and
# passes only when the tool reports success in its own words:
#   validator  Steinberg's VST3 validator: status 0 and
#              "Result: N tests passed, 0 tests failed" for N > 0
#   pluginval  status 0 and its closing "SUCCESS"
#
#   run-conformance.sh TOOL CONFIGURED=PATH SHARED_BIN ARGUMENTS...
#
# The tool is looked up in this order: the environment (VARNELLE_VALIDATOR,
# VARNELLE_PLUGINVAL: the program's path), CONFIGURED (the CMake cache
# variable of the same name, may be empty), SHARED_BIN (../shared/tools/bin
# beside the project), then PATH. If it is nowhere the run ends with status 77,
# which CTest reports as skipped, saying what is missing: never as passed.
set -uo pipefail

tool=$1
configured=${2#CONFIGURED=}
shared_bin=$3
shift 3

case $tool in
    validator) variable=VARNELLE_VALIDATOR ;;
    pluginval) variable=VARNELLE_PLUGINVAL ;;
    *) echo "run-conformance: unknown tool $tool" >&2; exit 2 ;;
esac

program=
for candidate in "${!variable:-}" "$configured" "$shared_bin/$tool"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] && [ ! -d "$candidate" ]; then
        program=$candidate
        break
    fi
done
[ -n "$program" ] || program=$(command -v "$tool" || true)
if [ -z "$program" ]; then
    echo "SKIPPED: $tool not found (looked at \$$variable, the CMake cache variable $variable," \
         "$shared_bin/$tool and PATH); see ../shared/tools/README.md"
    exit 77
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "$program $*"
"$program" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

if [ "$status" -ne 0 ]; then
    echo "run-conformance: $tool ended with status $status"
    exit 1
fi
case $tool in
    validator)
        grep -Eq 'Result: [1-9][0-9]* tests passed, 0 tests failed' "$log" \
            || { echo "run-conformance: no \"0 tests failed\" result from the validator"; exit 1; } ;;
    pluginval)
        grep -Eq '^SUCCESS[[:space:]]*$' "$log" \
            || { echo "run-conformance: pluginval did not report SUCCESS"; exit 1; } ;;
esac
exit 0
