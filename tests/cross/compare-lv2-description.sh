#!/usr/bin/env bash
# A cross build's LV2 bundle describes the same plug-in as the native build's:
# every Turtle file (manifest, plug-in and UI description, presets) is the
# same, apart from the binary's name where the two name it differently.
# Exit status 77 (skipped) when the native bundle is not there.
# Usage: compare-lv2-description.sh NATIVE_BUNDLE CROSS_BUNDLE
set -uo pipefail
native=$1
cross=$2
if [ ! -f "$native/manifest.ttl" ]; then
    echo "no native LV2 bundle at $native: build it first (./test.sh does)"
    exit 77
fi
native_binary=$(cd "$native" && ls ./*.so)
cross_binary=$(cd "$cross" && ls ./*.so)
native_files=$(cd "$native" && ls ./*.ttl)
cross_files=$(cd "$cross" && ls ./*.ttl)
if [ "$native_files" != "$cross_files" ]; then
    echo "FAIL: the bundles hold different descriptions: $(diff <(echo "$native_files") <(echo "$cross_files"))"
    exit 1
fi
failures=0
for file in $native_files; do
    if diff -u "$native/$file" <(sed "s|${cross_binary#./}|${native_binary#./}|g" "$cross/$file") > /tmp/lv2-diff.$$; then
        echo "ok: $file ($(wc -l < "$native/$file") lines) is the same"
    else
        echo "FAIL: $file differs:"
        head -n 40 /tmp/lv2-diff.$$
        failures=$((failures + 1))
    fi
done
rm -f /tmp/lv2-diff.$$
echo "$failures failed"
[ "$failures" -eq 0 ]
