#!/usr/bin/env bash
# Remakes the editor's artwork in resources/ from the drawing program here:
#   plim_tape.png          1448 x 1086 pond illustration with the two reel eyes
#   reel_left_v117.png     272 x 272 crop of it at (366, 173)
#   reel_right_v117.png    272 x 272 crop of it at (849, 173)
#   plim_footer_v117.png   760 x 190 footer with the four ring eyes
#   plim_footer_v117_2x.png 1520 x 380 the same footer rendered at twice the
#                          size, drawn when the editor is scaled (HiDPI)
#
# make_art.py (plain Python 3) writes the SVG sources with seeded shapes and
# seeded noise filters; rsvg-convert renders them; pngquant keeps each PNG
# well under 2 MiB; ImageMagick cuts the reels from the finished
# illustration so that they match it pixel for pixel. The same inputs give
# the same files every time. The normal build does not run this: it embeds
# the committed PNGs.
#
# Debian packages: python3, librsvg2-bin, imagemagick, pngquant, optipng.
# Usage: resources/art/make_art.sh   (takes a minute or two)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
res=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_art.py" "$work"
rsvg-convert "$work/plim_tape.svg" -o "$work/tape_full.png"
rsvg-convert "$work/plim_footer.svg" -o "$work/footer_full.png"
# The footer is drawn 1:1 at 760 x 190, so a scaled editor would stretch it;
# the same vector source at zoom 2 gives it real pixels. The illustration
# already has 1448 px for 760 and needs no second size.
rsvg-convert --zoom 2 "$work/plim_footer.svg" -o "$work/footer_full_2x.png"

# 256-colour palettes with fixed dithering; the grain hides the banding.
pngquant --force --speed 1 --quality 70-100 --output "$res/plim_tape.png" -- "$work/tape_full.png"
pngquant --force --speed 1 --quality 70-100 --output "$res/plim_footer_v117.png" -- "$work/footer_full.png"
pngquant --force --speed 1 --quality 70-100 --output "$res/plim_footer_v117_2x.png" -- "$work/footer_full_2x.png"

# The reels are cut from the finished (quantised) illustration, kept as
# truecolour so that no second palette changes a pixel.
convert "$res/plim_tape.png" -crop 272x272+366+173 +repage -define png:color-type=2 "$res/reel_left_v117.png"
convert "$res/plim_tape.png" -crop 272x272+849+173 +repage -define png:color-type=2 "$res/reel_right_v117.png"

for f in plim_tape.png plim_footer_v117.png plim_footer_v117_2x.png reel_left_v117.png reel_right_v117.png; do
    optipng -quiet -o2 -strip all "$res/$f"
done
ls -l "$res"/plim_tape.png "$res"/plim_footer_v117.png "$res"/plim_footer_v117_2x.png "$res"/reel_left_v117.png "$res"/reel_right_v117.png
