#!/usr/bin/env bash
# Installs Varnelle into your home folders, without root and without a
# compiler, or removes it again:
#
#   ./install.sh                 install (or update) from this folder
#   ./install.sh --uninstall     remove what the last install put there
#   ./install.sh --from DIR      install from DIR, laid out as this folder
#
# Where things go:
#   ~/.vst3/Varnelle.vst3                            the VST3 plug-in
#   ~/.vst3/presets/Ombrin Plugins/Varnelle/         its 37 factory presets
#   ~/.lv2/Varnelle.lv2                              the LV2 plug-in, presets inside
#   ~/.local/bin/varnelle, varnelle-render           the two programs
#   ~/.local/share/applications/varnelle.desktop     the application menu entry
#   ~/.local/share/icons/hicolor/*/apps/varnelle.png its icon
#   ~/.local/share/man/man1/                         the manual pages
#
# Every file installed is listed with its SHA-256 in
# ~/.local/share/varnelle/installed-files, and so is every folder the install
# had to create. --uninstall removes exactly those files, and only while
# their content is still what was installed, then those folders if they are
# empty: presets a host or you saved beside the factory ones, and the
# editor's user presets (~/.config/Ombrin Plugins), stay.
set -euo pipefail

from=$(cd "$(dirname "$0")" && pwd)
uninstall=0
while [ $# -gt 0 ]; do
    case $1 in
        --uninstall) uninstall=1 ;;
        --from) [ $# -ge 2 ] || { echo "install: --from needs a folder" >&2; exit 2; }
                from=$(cd "$2" && pwd); shift ;;
        -h|--help) sed -n '2,25s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "install: unknown option $1 (--uninstall, --from DIR)" >&2; exit 2 ;;
    esac
    shift
done

if [ -z "${HOME:-}" ] || [ "${HOME#/}" = "$HOME" ]; then
    echo "install: HOME must be an absolute folder" >&2
    exit 1
fi
# The record holds one path a line, fields split by tabs.
case $HOME in
    *$'\t'*|*$'\n'*) echo "install: HOME holds a tab or a line break, which the record cannot hold" >&2; exit 1 ;;
esac

record_dir="$HOME/.local/share/varnelle"
record="$record_dir/installed-files"
bin="$HOME/.local/bin"
presets="$HOME/.vst3/presets/Ombrin Plugins/Varnelle"

checksum() { sha256sum < "$1" | cut -d' ' -f1; }

# Removes what the record lists: files whose content is unchanged, then the
# folders the install created, deepest first, if empty.
remove_recorded() {
    local kind sum path kept=0
    local -a folders=()
    while IFS=$'\t' read -r kind sum path; do
        case $kind in
            F)
                if [ -f "$path" ] && [ ! -L "$path" ]; then
                    if [ "$(checksum "$path")" = "$sum" ]; then
                        rm -f -- "$path"
                    else
                        echo "Kept $path: changed since it was installed"
                        kept=$((kept + 1))
                    fi
                fi ;;
            D) folders+=("$path") ;;
        esac
    done < "$record"
    rm -f -- "$record"
    local i
    for ((i = ${#folders[@]} - 1; i >= 0; i--)); do
        rmdir -- "${folders[i]}" 2>/dev/null || true
    done
    return 0
}

if [ "$uninstall" = 1 ]; then
    if [ ! -f "$record" ]; then
        if [ -e "$HOME/.vst3/Varnelle.vst3" ] || [ -e "$HOME/.lv2/Varnelle.lv2" ]; then
            echo "install: Varnelle is in ~/.vst3 or ~/.lv2, but no install recorded it ($record)," >&2
            echo "so nothing was removed: delete its files by hand, or install again and then uninstall." >&2
            exit 1
        fi
        echo "Nothing to remove: no Varnelle install is recorded in $record"
        exit 0
    fi
    remove_recorded
    echo "Removed Varnelle from $HOME (presets you saved and your settings stay)"
    exit 0
fi

# Everything to install must be there before anything is touched.
for needed in lib/vst3/Varnelle.vst3 lib/lv2/Varnelle.lv2/manifest.ttl bin/varnelle bin/varnelle-render \
              share/applications/varnelle.desktop "share/vst3/presets/Ombrin Plugins/Varnelle"; do
    if [ ! -e "$from/$needed" ]; then
        echo "install: $from/$needed is missing: not a complete Varnelle folder" >&2
        exit 1
    fi
done

# An update first removes what the previous install left, as recorded.
if [ -f "$record" ]; then
    remove_recorded
fi

# An install.sh of a version before the record put the application at
# ~/.local/bin/Varnelle with its icon at ~/.local/share/icons/varnelle.png;
# its desktop entry, replaced below, tells whether these are its files.
if grep -qxF "Exec=\"$bin/Varnelle\"" "$HOME/.local/share/applications/varnelle.desktop" 2>/dev/null; then
    rm -f -- "$bin/Varnelle" "$HOME/.local/share/icons/varnelle.png"
fi

# Creates folder $1 and any missing parents, recording each one created
# (those made before the record exists are recorded once it does).
unrecorded=()
make_folder() {
    local folder=$1 each
    local -a missing=()
    while [ ! -d "$folder" ]; do
        missing=("$folder" "${missing[@]}")
        folder=$(dirname "$folder")
    done
    for each in "${missing[@]}"; do
        mkdir -- "$each"
        if [ -f "$record" ]; then
            printf 'D\t-\t%s\n' "$each" >> "$record"
        else
            unrecorded+=("$each")
        fi
    done
}
make_folder "$record_dir"
: > "$record"
for folder in "${unrecorded[@]}"; do
    printf 'D\t-\t%s\n' "$folder" >> "$record"
done

# Copies file $1 to $2 with mode $3 and records it.
put() {
    make_folder "$(dirname "$2")"
    install -m "$3" -- "$1" "$2"
    printf 'F\t%s\t%s\n' "$(checksum "$2")" "$2" >> "$record"
}

# Copies the bundle $1 to $2, replacing any bundle there.
put_bundle() {
    local source=$1 target=$2 file
    rm -rf -- "$target"
    make_folder "$target"
    while IFS= read -r -d '' file; do
        local relative=${file#"$source"/}
        if [ -d "$file" ]; then
            make_folder "$target/$relative"
        elif [ -x "$file" ]; then
            put "$file" "$target/$relative" 755
        else
            put "$file" "$target/$relative" 644
        fi
    done < <(find "$source" -mindepth 1 -print0 | sort -z)
}

put_bundle "$from/lib/vst3/Varnelle.vst3" "$HOME/.vst3/Varnelle.vst3"
put_bundle "$from/lib/lv2/Varnelle.lv2" "$HOME/.lv2/Varnelle.lv2"

# Hosts save their users' presets beside the factory ones: a file of the same
# name that this install did not put there is the user's, and stays.
skipped=0
for preset in "$from/share/vst3/presets/Ombrin Plugins/Varnelle/"*.vstpreset; do
    target="$presets/$(basename "$preset")"
    if [ -e "$target" ] && ! cmp -s "$preset" "$target"; then
        echo "Kept your preset $target (not the factory one of that name)"
        skipped=$((skipped + 1))
        continue
    fi
    put "$preset" "$target" 644
done

put "$from/bin/varnelle" "$bin/varnelle" 755
put "$from/bin/varnelle-render" "$bin/varnelle-render" 755
for page in "$from/share/man/man1/"*.1.gz; do
    [ -e "$page" ] && put "$page" "$HOME/.local/share/man/man1/$(basename "$page")" 644
done
for icon in "$from/share/icons/hicolor/"*/apps/varnelle.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    put "$icon" "$HOME/.local/share/icons/hicolor/$size/apps/varnelle.png" 644
done

# The menu entry starts the program by its full path: ~/.local/bin is not on
# every desktop session's PATH. In a quoted Exec value \ " ` $ take a
# backslash, which the file's own escaping doubles, and % is doubled.
program="$bin/varnelle"
program=${program//\\/\\\\\\\\}
program=${program//\"/\\\\\"}
program=${program//\`/\\\\\`}
program=${program//\$/\\\\\$}
program=${program//%/%%}
entry=$(mktemp)
trap 'rm -f "$entry"' EXIT
while IFS= read -r line; do
    case $line in
        Exec=*) printf 'Exec="%s"\n' "$program" ;;
        *) printf '%s\n' "$line" ;;
    esac
done < "$from/share/applications/varnelle.desktop" > "$entry"
put "$entry" "$HOME/.local/share/applications/varnelle.desktop" 644

echo "Installed Varnelle into $HOME: ~/.vst3/Varnelle.vst3 (presets in ~/.vst3/presets/Ombrin Plugins/Varnelle),"
echo "~/.lv2/Varnelle.lv2, ~/.local/bin/varnelle and varnelle-render, and the application menu entry."
echo "Remove it with: $0 --uninstall"
if [ "$skipped" -gt 0 ]; then
    echo "$skipped factory preset(s) not installed: a preset of yours has the same name."
fi
