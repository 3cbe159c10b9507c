#!/usr/bin/env bash
# Renders the PNG sizes of kestrel.svg with ImageMagick's own drawing, so no SVG library is
# needed; the drawing below is kestrel.svg's, keep the two alike.
set -euo pipefail
cd "$(dirname "$0")"
DRAW='affine 4,0,0,4,0,0
fill #2b3440 stroke #11161c stroke-width 8 roundrectangle 16,28 240,196 18,18
stroke none fill #0c1a12 roundrectangle 36,48 220,176 6,6
fill none stroke #6ee07a stroke-width 12 stroke-linecap round stroke-linejoin round path "M56 76 L84 96 L56 116"
stroke none fill #6ee07a roundrectangle 96,108 140,118 3,3
fill #d98b3a path "M150 140 C168 120 190 112 212 114 C196 122 186 130 180 142 C170 138 160 138 150 140 Z"
path "M176 140 L196 160 L184 160 Z"
fill #2b3440 rectangle 92,196 164,212
stroke #11161c stroke-width 4 roundrectangle 64,212 192,228 6,6'
big=$(mktemp --suffix=.png)
trap 'rm -f "$big"' EXIT
convert -size 1024x1024 xc:none -draw "$DRAW" "PNG32:$big"
for s in 16 32 48 64 128 256; do
  convert "$big" -resize "${s}x${s}" "PNG32:kestrel-$s.png"
done
