#!/usr/bin/env bash
# Remakes the application icon in resources/icons/: varnelle_<N>.png at the
# sizes desktops look for (share/icons/hicolor/NxN/apps/varnelle.png).
#
# A square paper tile composed for the icon from the editor's own artwork:
# the pond creature's face on dusty pink paper, its two eyes the reel
# pictures (reel_left_v117.png, reel_right_v117.png) cut round, with the
# window's palette and the same grain and torn-edge filters. Small sizes
# drop the grain, which would only blur at 16 pixels.
#
# Debian packages: librsvg2-bin, optipng. The same inputs give the same files.
# Usage: resources/icons/make_icons.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
res=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$res/reel_left_v117.png" "$res/reel_right_v117.png" "$work/"

# $1: 1 with paper grain, 0 without.
write_svg() {
    local grain=$1 filter=""
    [ "$grain" = 1 ] && filter='filter="url(#grain)"'
    cat <<SVG
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="512" height="512" viewBox="0 0 512 512">
  <defs>
    <filter id="grain" x="0" y="0" width="100%" height="100%">
      <feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="2" seed="7" result="noise"/>
      <feColorMatrix in="noise" type="matrix" values="0 0 0 0 0.3  0 0 0 0 0.25  0 0 0 0 0.2  0 0 0 0.22 0" result="speckle"/>
      <feComposite in="speckle" in2="SourceGraphic" operator="in" result="clipped"/>
      <feMerge><feMergeNode in="SourceGraphic"/><feMergeNode in="clipped"/></feMerge>
    </filter>
    <filter id="torn" x="-5%" y="-5%" width="110%" height="110%">
      <feTurbulence type="fractalNoise" baseFrequency="0.08" numOctaves="3" seed="3" result="warp"/>
      <feDisplacementMap in="SourceGraphic" in2="warp" scale="9" xChannelSelector="R" yChannelSelector="G"/>
    </filter>
    <filter id="shadow" x="-10%" y="-10%" width="130%" height="130%">
      <feGaussianBlur in="SourceAlpha" stdDeviation="5"/>
      <feOffset dx="5" dy="7" result="blur"/>
      <feColorMatrix in="blur" type="matrix" values="0 0 0 0 0.21  0 0 0 0 0.29  0 0 0 0 0.28  0 0 0 0.45 0"/>
    </filter>
    <clipPath id="eyeLeft"><circle cx="158" cy="206" r="86"/></clipPath>
    <clipPath id="eyeRight"><circle cx="354" cy="206" r="86"/></clipPath>
  </defs>

  <!-- the tile: dusty pink paper with a band of pond water at the bottom -->
  <g filter="url(#torn)">
    <rect x="18" y="18" width="476" height="476" rx="84" fill="#354b47" opacity="0.35" transform="translate(6 8)"/>
    <rect x="18" y="18" width="476" height="476" rx="84" fill="#e7baa7" $filter/>
    <path d="M 18 380 L 494 370 L 494 410 Q 494 494 410 494 L 102 494 Q 18 494 18 410 Z" fill="#7fa6a4" $filter/>
    <path d="M 18 420 L 494 432 L 494 448 L 18 440 Z" fill="#a8c4bf" opacity="0.8"/>
  </g>

  <!-- the creature's head: one piece of green paper with two eye bumps -->
  <g filter="url(#shadow)">
    <path d="M 60 330 C 50 250 70 180 100 150 C 110 90 220 90 240 150 L 272 150 C 292 90 402 90 412 150 C 442 180 462 250 452 330 C 440 420 360 456 256 456 C 152 456 72 420 60 330 Z" fill="#000"/>
  </g>
  <g filter="url(#torn)">
    <path d="M 60 330 C 50 250 70 180 100 150 C 110 90 220 90 240 150 L 272 150 C 292 90 402 90 412 150 C 442 180 462 250 452 330 C 440 420 360 456 256 456 C 152 456 72 420 60 330 Z" fill="#8dbaa6" $filter/>
  </g>

  <!-- the reel eyes, framed by teal rings and cream paper -->
  <circle cx="158" cy="206" r="100" fill="#3e7770"/>
  <circle cx="354" cy="206" r="100" fill="#3e7770"/>
  <circle cx="158" cy="206" r="93" fill="#eee1c5"/>
  <circle cx="354" cy="206" r="93" fill="#eee1c5"/>
  <image x="72" y="120" width="172" height="172" xlink:href="reel_left_v117.png" clip-path="url(#eyeLeft)"/>
  <image x="268" y="120" width="172" height="172" xlink:href="reel_right_v117.png" clip-path="url(#eyeRight)"/>
  <circle cx="158" cy="206" r="100" fill="none" stroke="#354b47" stroke-width="5"/>
  <circle cx="354" cy="206" r="100" fill="none" stroke="#354b47" stroke-width="5"/>

  <!-- cheeks and a wide ink smile -->
  <ellipse cx="118" cy="346" rx="34" ry="22" fill="#e48f83" opacity="0.85"/>
  <ellipse cx="394" cy="346" rx="34" ry="22" fill="#e48f83" opacity="0.85"/>
  <path d="M 176 352 Q 256 418 336 350" fill="none" stroke="#354b47" stroke-width="11" stroke-linecap="round"/>
  <circle cx="238" cy="318" r="5" fill="#354b47"/>
  <circle cx="274" cy="318" r="5" fill="#354b47"/>
</svg>
SVG
}

write_svg 1 > "$work/icon.svg"
write_svg 0 > "$work/icon-small.svg"
for size in 16 22 24 32 48 64 128 256 512; do
    source="$work/icon.svg"
    [ "$size" -le 32 ] && source="$work/icon-small.svg"
    rsvg-convert -w "$size" -h "$size" "$source" -o "$here/varnelle_$size.png"
    optipng -quiet -o2 -strip all "$here/varnelle_$size.png"
done
ls -l "$here"/varnelle_*.png
