#!/usr/bin/env bash
# Renders the app's images in assets/ from the SVG sources in assets/art/.
# Needs rsvg-convert (librsvg2-bin), cwebp (webp) and node. Re-run after
# changing a source; assets/plastic-icon.svg is hand-written and served as is.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
art="$root/assets/art"
out="$root/assets"
scripts="$root/scripts"
navy="#071223"

for tool in rsvg-convert cwebp node; do
  command -v "$tool" >/dev/null || { echo "render-art: $tool not found (apt-get install librsvg2-bin webp nodejs)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# svg size out.png [stylesheet]
render() {
  local args=(-w "$2" -h "$2" -o "$3")
  [[ $# -ge 4 ]] && args+=(-s "$4")
  rsvg-convert "${args[@]}" "$1"
}

# Page and manifest icons: opaque, colour type 2.
for size in 192 512; do
  render "$art/brand.svg" "$size" "$work/brand-$size.png"
  node "$scripts/png-rgb.mjs" "$work/brand-$size.png" "$out/brand-icon-$size.png" "$navy"
done

# Default logo and sign-in picture. Lossless: flat artwork packs small that
# way and keeps its edges free of the colour fringes lossy coding leaves.
cwebp -quiet -lossless -z 9 -metadata none "$work/brand-512.png" -o "$out/brand-logo.webp"
rsvg-convert -w 650 -h 330 -o "$work/login.png" "$art/login.svg"
cwebp -quiet -lossless -z 9 -metadata none "$work/login.png" -o "$out/login-plastic.webp"

# Program icon: see-through outside the rounded frame; the small drawing for
# 16 and 24 px, the full one from 32 px up.
printf '.bleed { display: none; }\n' >"$work/no-bleed.css"
icons=()
for size in 16 24; do
  render "$art/brand-small.svg" "$size" "$work/ico-$size.png" "$work/no-bleed.css"
  icons+=("$work/ico-$size.png")
done
for size in 32 48 64 128 256; do
  render "$art/brand.svg" "$size" "$work/ico-$size.png" "$work/no-bleed.css"
  icons+=("$work/ico-$size.png")
done
node "$scripts/pack-ico.mjs" "$out/plastic-app.ico" "${icons[@]}"

echo "render-art: wrote brand-icon-192.png brand-icon-512.png brand-logo.webp login-plastic.webp plastic-app.ico"
