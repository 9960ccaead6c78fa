#!/usr/bin/env bash
# Composes a 760 x 760 mock of the editor window from the committed artwork:
# the illustration scaled into the top 570 rows, the footer below, the
# control boxes outlined and the labels written in the embedded font, so the
# art can be judged for readability. Writes OUT_DIR/preview.png (full size)
# and OUT_DIR/preview_half.png.
#
# Usage: resources/art/preview.sh [OUT_DIR]   (default: build/art-preview)
# Needs ImageMagick (Debian: imagemagick).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
res=$(dirname "$here")
out=${1:-$(dirname "$res")/build/art-preview}
mkdir -p "$out"
font=$res/varnelle_crooked.ttf
ink='#354b47'
paper='#eee1c5e6'

# Control boxes in window pixels (x, y, w, h).
boxes=(
  "192,91,143,143" "446,91,143,143"
  "103,620,90,90" "258,620,90,90" "412,620,90,90" "567,620,90,90"
  "70,565,58,28" "683,18,23,23" "347,18,67,23" "351,265,67,23" "364,336,40,40"
  "274,455,222,28" "281,482,98,17" "391,482,98,17"
  "207,499,36,24" "207,525,36,23" "246,525,36,23" "500,499,36,24" "461,525,36,23" "500,525,36,23"
  "367,523,32,32" "706,54,28,24" "706,78,28,24" "706,102,28,24"
  "18,18,25,23" "46,18,25,23" "74,18,198,23" "486,18,70,23" "562,18,82,23"
)

draw=()
for b in "${boxes[@]}"; do
  IFS=, read -r x y w h <<<"$b"
  draw+=(-draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
done

# text: colour, size, centre x, top y, height, string
label() { draw+=(-fill "$1" -pointsize "$2" -gravity NorthWest -annotate "+$(($3))+$(($4))" "$5"); }

convert "$res/plim_tape.png" -filter Lanczos -resize '760x570!' \
  "$res/plim_footer_v117.png" -append \
  \( -size 760x760 xc:none -fill none -stroke '#2a6fdbb0' -strokewidth 1 "${draw[@]}" \) -composite \
  -font "$font" -stroke none \
  -fill "$paper" -draw "roundrectangle 74,18 271,40 3,3" -draw "roundrectangle 486,18 555,40 3,3" \
  -draw "roundrectangle 562,18 643,40 3,3" -draw "roundrectangle 18,18 42,40 3,3" -draw "roundrectangle 46,18 70,40 3,3" \
  -fill "$ink" -pointsize 12 -annotate +80+33 '01 HELLO POND' -annotate +505+33 'SAVE' -annotate +583+33 'DELETE' \
  -annotate +26+33 '<' -annotate +54+33 '>' \
  -pointsize 10 -annotate +656+34 'OUT' -pointsize 9.5 -annotate +711+34 '-24.0 dB' \
  -pointsize 10 -annotate +702+140 'COMP' \
  -fill white -pointsize 11 -annotate +365+391 'WIDTH' -annotate +364+451 'FILTER' \
  -pointsize 10 -annotate +364+565 'Jump Vol' \
  -fill "$ink" -pointsize 11 -annotate +310+495 '120 Hz' -annotate +382+495 '-' -annotate +418+495 '8.20 kHz' \
  -pointsize 13 -annotate +134+583 'TIME' -annotate +274+583 'REPEATS' -annotate +430+583 'MEMORY' \
  -annotate +580+583 'DRY / WET' \
  -pointsize 12 -annotate +128+599 '1/8 D' -annotate +284+599 '50.0 %' -annotate +440+599 '0.0 %' \
  -annotate +594+599 '30.0 %' \
  "$out/preview.png"
convert "$out/preview.png" -filter Lanczos -resize 50% "$out/preview_half.png"
echo "$out/preview.png"
