#!/usr/bin/env bash
# The Debian package and the portable archive as users get them, made from
# the build tree by scripts/make-packages.sh:
#  - the package holds exactly the install layout (dpkg-deb -c), lintian
#    reports no error and no warning, its Depends name libraries installed
#    for its architecture, and no binary carries an RPATH or the build
#    tree's path;
#  - unpacked (dpkg -x) into a scratch root, its varnelle-render renders an
#    impulse through its own VST3 (the default) and its LV2, echo at 300 ms,
#    and lilv lists the unpacked LV2's 37 presets;
#  - the archive's install.sh puts every file into a scratch home (HOME),
#    and --uninstall (the archive's, then ./install.sh's) leaves exactly the
#    user's own files: presets saved beside the factory ones, the editor's
#    user presets, a factory preset the user changed.
# The scratch folder is outside the build tree, as a user's home is, so the
# programs cannot fall back on the build tree's bundles; it is removed when
# all passed and kept for a look otherwise. The build's architecture names
# the files; a cross build's programs run through the emulator given after
# the paths (they are then started by their path, not from PATH).
# Usage: check-packages.sh SOURCE_DIR BUILD_DIR [EMULATOR...]
set -uo pipefail

source_dir=$1
build=$(cd "$2" && pwd)
shift 2
emulator=("$@")
deb_arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
machine=$(sed -n 's/^JUCE_TARGET_ARCHITECTURE:INTERNAL=//p' "$build/CMakeCache.txt")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnelle-packages.XXXXXX")
trap '[ "$failures" -eq 0 ] && rm -rf "$scratch" || echo "kept $scratch"' EXIT
export HOME="$scratch/home-none"   # no ~/.vst3 or ~/.lv2 to stand in for the unpacked ones

if ! "$source_dir/scripts/make-packages.sh" --build "$build" --out "$scratch/dist" --no-build >"$scratch/make-packages.log" 2>&1; then
    echo "FAIL: make-packages.sh: $(tail -n 5 "$scratch/make-packages.log")"
    exit 1
fi
deb="$scratch/dist/varnelle_1.4.0_${deb_arch}.deb"
archive="$scratch/dist/varnelle-1.4.0-linux-${machine}.tar.gz"
for file in "$deb" "$archive"; do
    [ -f "$file" ] || { echo "FAIL: $file was not made"; exit 1; }
done

# --- the package's contents -------------------------------------------------
presets="usr/share/vst3/presets/Ombrin Plugins/Varnelle"
required=(
    usr/bin/varnelle usr/bin/varnelle-render
    "usr/lib/vst3/Varnelle.vst3/Contents/${machine}-linux/Varnelle.so"
    usr/lib/lv2/Varnelle.lv2/manifest.ttl usr/lib/lv2/Varnelle.lv2/dsp.ttl usr/lib/lv2/Varnelle.lv2/ui.ttl
    usr/lib/lv2/Varnelle.lv2/presets.ttl usr/lib/lv2/Varnelle.lv2/libVarnelle.so
    usr/share/man/man1/varnelle.1.gz usr/share/man/man1/varnelle-render.1.gz
    usr/share/applications/varnelle.desktop
    usr/share/doc/varnelle/copyright usr/share/doc/varnelle/changelog.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
    required+=("usr/share/icons/hicolor/${size}x${size}/apps/varnelle.png")
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/' | sed -E 's/^([^ ]+ +){5}\.\///' > "$scratch/deb-files.txt"
for file in "${required[@]}"; do
    grep -qxF "$file" "$scratch/deb-files.txt" || fail "the package lacks $file"
done
preset_count=$(grep -c "^$presets/[^/]*\.vstpreset\$" "$scratch/deb-files.txt")
[ "$preset_count" -eq 37 ] || fail "the package holds $preset_count factory presets, not 37"
# Nothing beyond the layout: no tests, benchmarks, fuzz targets or build files.
unexpected=$(grep -vxF -f <(printf '%s\n' "${required[@]}") "$scratch/deb-files.txt" \
             | grep -vE "^($presets/[^/]*\.vstpreset|usr/lib/vst3/Varnelle\.vst3/Contents/.*)\$")
[ -z "$unexpected" ] || fail "the package holds files outside the layout: $unexpected"
[ "$failures" -eq 0 ] && ok "the package holds the layout: $(wc -l < "$scratch/deb-files.txt") files, 37 presets, nothing else"

# --- lintian ------------------------------------------------------------------
if lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1; then
    ok "lintian: no error, no warning left ($(grep -c . "$scratch/lintian.txt") informational lines)"
else
    fail "lintian: $(grep -E '^[EW]:' "$scratch/lintian.txt" | head -n 20)"
fi

# --- the package's dependencies ----------------------------------------------
# Computed for the package's architecture: each library package it names is
# installed here for that architecture (dpkg-shlibdeps found its files there).
control_arch=$(dpkg-deb -f "$deb" Architecture)
depends=$(dpkg-deb -f "$deb" Depends)
[ "$control_arch" = "$deb_arch" ] || fail "the package is for $control_arch, not $deb_arch"
if [ -z "$depends" ]; then
    fail "the package declares no Depends"
else
    for name in $(echo "$depends" | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep .); do
        dpkg-query -W -f='${Status}' "$name:$deb_arch" 2>/dev/null | grep -q 'install ok installed' \
            || fail "Depends names $name, which is not installed for $deb_arch"
    done
    [ "$failures" -eq 0 ] && ok "$deb_arch package, Depends: $depends"
fi

# --- the unpacked package -----------------------------------------------------
root="$scratch/root"
dpkg -x "$deb" "$root"
while IFS= read -r -d '' file; do
    if readelf -d "$file" 2>/dev/null | grep -qE '\((RPATH|RUNPATH)\)'; then
        fail "$file carries an RPATH: $(readelf -d "$file" | grep -E 'RPATH|RUNPATH')"
    fi
    if strings "$file" | grep -qF "$build"; then
        fail "$file holds the build tree's path $build"
    fi
done < <(find "$root" -type f \( -name '*.so' -o -path '*/bin/*' \) -print0)

# A stereo 16-bit WAV of one second at 48 kHz with a full-scale first frame.
perl -e '
    my $frames = 48000; my $data = pack("s<s<", 32767, 32767) . ("\0" x (4 * ($frames - 1)));
    print "RIFF", pack("V", 36 + length $data), "WAVEfmt ", pack("VvvVVvv", 16, 1, 2, 48000, 48000 * 4, 4, 16),
          "data", pack("V", length $data), $data;' > "$scratch/impulse.wav"

# Prints the time in ms of the loudest sample of channel 1 of a 32-bit float
# WAV between 50 and 550 ms.
loudest_ms() {
    perl -e '
        open my $f, "<:raw", $ARGV[0] or die; local $/; my $w = <$f>;
        my ($channels, $rate, $data, $pos) = (0, 0, undef, 12);
        while ($pos + 8 <= length $w) {
            my ($id, $size) = unpack("A4 V", substr($w, $pos, 8));
            ($channels, $rate) = unpack("x2 v V", substr($w, $pos + 8, 8)) if $id eq "fmt";
            $data = substr($w, $pos + 8, $size) if $id eq "data";
            $pos += 8 + $size + ($size & 1);
        }
        my @s = unpack("f<*", $data); my ($best, $at) = (-1, 0);
        for (my $i = int(0.05 * $rate); $i < int(0.55 * $rate) && $i * $channels < @s; ++$i) {
            my $v = abs $s[$i * $channels]; ($best, $at) = ($v, $i) if $v > $best;
        }
        printf "%.3f\n", 1000 * $at / $rate;' "$1"
}

# Run by name from PATH, as users do: it must find its folder all the same.
# (The emulator needs the program's path.)
render=varnelle-render
export PATH="$root/usr/bin:$PATH"
[ ${#emulator[@]} -gt 0 ] && render="$root/usr/bin/varnelle-render"
# Echo at the defaults: 300 ms, give or take 0.0016 of it for wow and drift
# and 1 ms for the tape tone's smear of the peak.
for case in "vst3 (the default)|" "lv2|--plugin $root/usr/lib/lv2/Varnelle.lv2"; do
    name=${case%%|*}
    plugin=${case#*|}
    out="$scratch/out-${name%% *}.wav"
    # shellcheck disable=SC2086 # the plug-in option is two words or none
    if ! "${emulator[@]}" "$render" --quiet $plugin "$scratch/impulse.wav" "$out" 2>"$scratch/render.err"; then
        fail "the unpacked varnelle-render through $name: $(cat "$scratch/render.err")"
        continue
    fi
    echo_ms=$(loudest_ms "$out")
    if perl -e 'exit(abs($ARGV[0] - 300) <= 0.0016 * 300 + 1 ? 0 : 1)' "$echo_ms"; then
        ok "the unpacked $name renders its echo at $echo_ms ms"
    else
        fail "the unpacked $name renders its echo at $echo_ms ms, not 300"
    fi
done

uri=https://ombrin-plugins.example/varnelle
if LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qxF "$uri"; then
    LV2_PATH="$root/usr/lib/lv2" lv2info "$uri" > "$scratch/lv2info.txt" 2>&1
    lv2_presets=$(grep -cE '^[[:space:]]+[0-9]{2} [A-Z]' "$scratch/lv2info.txt")
    if [ "$lv2_presets" -eq 37 ]; then
        ok "lilv lists the unpacked LV2 with its 37 presets"
    else
        fail "lv2info lists $lv2_presets presets of the unpacked LV2, not 37"
    fi
else
    fail "lv2ls does not list $uri in the unpacked package"
fi

# --- the archive in a home folder ---------------------------------------------
home="$scratch/home"
mkdir -p "$scratch/archive"
tar -xzf "$archive" -C "$scratch/archive"
unpacked="$scratch/archive/varnelle-1.4.0-linux-${machine}"
[ -x "$unpacked/install.sh" ] || fail "the archive has no install.sh"

# The user's own files before any install: a preset a host saved beside the
# factory ones, one that has a factory preset's name, the editor's user
# presets, another plug-in and another program.
factory_name="08 EIGHTH NOTE PICNIC.vstpreset"
mkdir -p "$home/.vst3/presets/Ombrin Plugins/Varnelle" "$home/.config/Ombrin Plugins/Corvane" \
         "$home/.lv2/other.lv2" "$home/.local/bin"
echo "saved by a host" > "$home/.vst3/presets/Ombrin Plugins/Varnelle/My Dub.vstpreset"
echo "the user's own" > "$home/.vst3/presets/Ombrin Plugins/Varnelle/$factory_name"
echo "<CORVANE_USER_PRESETS/>" > "$home/.config/Ombrin Plugins/Corvane/UserPresets.xml"
echo "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ." > "$home/.lv2/other.lv2/manifest.ttl"
echo "#!/bin/sh" > "$home/.local/bin/other-tool"
snapshot() { (cd "$home" && find . -mindepth 1 | LC_ALL=C sort); }

# Lists the files the archive's layout puts into the home folders, as
# "SOURCE<TAB>TARGET" relative to the archive and the home folder.
expected_files() {
    (cd "$unpacked" && find lib/vst3/Varnelle.vst3 -type f) | sed 's|^lib/vst3/\(.*\)|lib/vst3/\1\t.vst3/\1|'
    (cd "$unpacked" && find lib/lv2/Varnelle.lv2 -type f) | sed 's|^lib/lv2/\(.*\)|lib/lv2/\1\t.lv2/\1|'
    (cd "$unpacked" && find "share/vst3/presets/Ombrin Plugins/Varnelle" -type f ! -name "$factory_name") \
        | sed 's|^share/vst3/\(.*\)|share/vst3/\1\t.vst3/\1|'
    printf 'bin/varnelle\t.local/bin/varnelle\nbin/varnelle-render\t.local/bin/varnelle-render\n'
    (cd "$unpacked" && find share/man share/icons -type f) | sed 's|^\(.*\)|\1\t.local/\1|'
}

run_round() {
    local round=$1 uninstall=$2
    local before
    before=$(snapshot)
    if ! HOME="$home" "$unpacked/install.sh" >"$scratch/install-$round.log" 2>&1; then
        fail "$round: install.sh: $(tail -n 3 "$scratch/install-$round.log")"
        return
    fi
    local missing=0 source target
    while IFS=$'\t' read -r source target; do
        if ! cmp -s "$unpacked/$source" "$home/$target"; then
            fail "$round: ~/$target is not the archive's $source"
            missing=$((missing + 1))
        fi
    done < <(expected_files)
    [ -x "$home/.local/bin/varnelle" ] || fail "$round: ~/.local/bin/varnelle is not executable"
    if [ "$(cat "$home/.vst3/presets/Ombrin Plugins/Varnelle/$factory_name")" != "the user's own" ]; then
        fail "$round: the user's preset named like a factory one was replaced"
    fi
    local entry="$home/.local/share/applications/varnelle.desktop"
    if ! desktop-file-validate "$entry" || ! grep -qxF "Exec=\"$home/.local/bin/varnelle\"" "$entry"; then
        fail "$round: the desktop entry is invalid or does not start ~/.local/bin/varnelle"
    fi
    # The installed renderer finds the plug-in in ~/.vst3 on its own.
    local home_render=varnelle-render
    [ ${#emulator[@]} -gt 0 ] && home_render="$home/.local/bin/varnelle-render"
    if ! HOME="$home" PATH="$home/.local/bin:$PATH" "${emulator[@]}" "$home_render" --quiet "$scratch/impulse.wav" "$scratch/out-home.wav" 2>"$scratch/render.err"; then
        fail "$round: ~/.local/bin/varnelle-render: $(cat "$scratch/render.err")"
    fi
    rm -f "$scratch/out-home.wav"
    [ "$missing" -eq 0 ] && ok "$round: install.sh put all $(expected_files | wc -l) files into the home folders, the user's preset kept"

    # A factory preset the user changed after the install is theirs now.
    [ "$round" = second ] && echo "changed by the user" >> "$home/.vst3/presets/Ombrin Plugins/Varnelle/$changed_name"

    if ! HOME="$home" $uninstall >"$scratch/uninstall-$round.log" 2>&1; then
        fail "$round: $uninstall: $(tail -n 3 "$scratch/uninstall-$round.log")"
        return
    fi
    local after
    after=$(snapshot)
    [ "$round" = second ] && before=$(printf '%s\n%s\n' "$before" "./.vst3/presets/Ombrin Plugins/Varnelle/$changed_name" | LC_ALL=C sort)
    if [ "$after" = "$before" ]; then
        ok "$round: $(basename "$uninstall" | cut -d' ' -f1) --uninstall left exactly the user's own files and folders"
    else
        fail "$round: after --uninstall the home differs from before the install: $(diff <(echo "$before") <(echo "$after") | head -n 20)"
    fi
}
changed_name=$(cd "$unpacked/share/vst3/presets/Ombrin Plugins/Varnelle" && ls | LC_ALL=C sort | head -n 1)
run_round first "$unpacked/install.sh --uninstall"
run_round second "$source_dir/install.sh --uninstall"

echo "$failures failed"
[ "$failures" -eq 0 ]
