#!/usr/bin/env bash
# Prints the SHA-256 of the sound of every project cartridge and of every
# third-party image, with both output filters, and one digest over them all:
# a change that must leave every sample as it was (a faster synthesis) keeps
# the last line.
#   bench/sound_digest.sh [BUILD_DIR]     (default build)
# Environment: FRAMES (default 3600), ROMS (default ../shared/roms beside the
# checkout).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
frames=${FRAMES:-3600}
roms=${ROMS:-$top/../shared/roms}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=("$build"/carts/*.nes)
for image in "$roms"/*.nes; do [ -f "$image" ] && images+=("$image"); done
for image in "${images[@]}"; do
  name=$(basename "$image" .nes)
  for filter in flat console; do
    mkdir -p "$work/$name-$filter"
    cp "$image" "$work/$name-$filter/"
    XDG_CONFIG_HOME="$work" "$build/vobix" --headless "$work/$name-$filter/$name.nes" \
      --frames "$frames" --sound-filter "$filter" --audio "$work/$name-$filter.wav" 2>/dev/null
    printf '%s  %s-%s\n' "$(sha256sum <"$work/$name-$filter.wav" | cut -d' ' -f1)" "$name" "$filter"
  done
done | tee "$work/list"
printf '%s  all\n' "$(sha256sum <"$work/list" | cut -d' ' -f1)"
