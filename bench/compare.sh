#!/usr/bin/env bash
# Compares the speed of two commits: builds each in Release in a folder of
# its own, then runs the headless bench on the project's bench cartridge and
# on the third-party images that are present, and the CPU benchmark,
# alternating the two builds (A B A B ...). Prints the median of each and
# their ratio (HEAD / BASE), one line per image.
#   bench/compare.sh BASE [HEAD]      (HEAD defaults to the work tree)
# Environment: RUNS (default 5), FRAMES (default 20000), ROMS (folder of
# third-party images, default ../shared/roms beside the checkout),
# WORK (build folders, default /tmp/vobix-compare), JOBS (build jobs, default 4),
# AUDIO (when set, every run makes its sound too, with --audio),
# CORE (the CPU every run is held to, default the last one: a run that moves
# between CPUs or shares one varies more than the differences measured).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
base=${1:?usage: $0 BASE [HEAD]}
head=${2:-}
runs=${RUNS:-5}
frames=${FRAMES:-20000}
roms=${ROMS:-$top/../shared/roms}
work=${WORK:-/tmp/vobix-compare}
core=${CORE:-$(($(nproc) - 1))}
pin=(taskset -c "$core")
command -v taskset >/dev/null || pin=()
mkdir -p "$work"

# build NAME COMMIT: the commit's tree (or the work tree) built in $work/NAME.
# A commit's build is kept in $work/commit-HASH and reused; the work tree is
# copied with its timestamps, so that only what changed is built again.
build() {
  local name=$1 commit=$2 dir
  if [ -z "$commit" ]; then
    dir="$work/worktree"
    rm -rf "$dir-src"
    mkdir -p "$dir-src"
    (cd "$top" && git ls-files -z --cached --others --exclude-standard |
      xargs -0 cp -p --parents -t "$dir-src")
  else
    dir="$work/commit-$(git -C "$top" rev-parse "$commit")"
    if [ ! -d "$dir-src" ]; then
      mkdir -p "$dir-src"
      git -C "$top" archive "$commit" | tar -x -C "$dir-src"
    fi
  fi
  cmake -S "$dir-src" -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j"${JOBS:-4}" --target vobix cart_bench cpu_bench >/dev/null
  ln -sfn "$dir" "$work/$name"
}

echo "building BASE ($base) and HEAD (${head:-work tree}) in $work ..." >&2
build base "$base"
build head "$head"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# fps BUILD IMAGE: one headless bench run's frames per second.
fps() {
  local dir
  dir=$(mktemp -d)
  cp "$2" "$dir/"
  local audio=()
  [ -n "${AUDIO:-}" ] && audio=(--audio "$dir/sound.wav")
  "${pin[@]}" "$work/$1/vobix" --headless "$dir/$(basename "$2")" --frames "$frames" --bench "${audio[@]}" 2>/dev/null |
    sed -n 's/.*fps=\([0-9.]*\).*/\1/p'
  rm -rf "$dir"
}

# mips BUILD: the CPU benchmark's millions of instructions per second.
mips() {
  "${pin[@]}" "$work/$1/bench/cpu_bench" --benchmark_min_time=1 2>/dev/null |
    sed -n 's/.*instructions=\([0-9.]*\)M\/s.*/\1/p' | head -1
}

images=("$work/base/carts/bench.nes")
for image in "$roms"/*.nes; do [ -f "$image" ] && images+=("$image"); done

printf '%-28s %12s %12s %7s\n' "image" "BASE fps" "HEAD fps" "ratio"
for image in "${images[@]}"; do
  a=() b=()
  for _ in $(seq "$runs"); do
    a+=("$(fps base "$image")")
    b+=("$(fps head "$image")")
  done
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-28s %12.1f %12.1f %7.3f\n' "$(basename "$image")" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print b / a }')"
done

a=() b=()
for _ in $(seq "$runs"); do
  a+=("$(mips base)")
  b+=("$(mips head)")
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
printf '%-28s %12.1f %12.1f %7.3f\n' "cpu_bench (M instr/s)" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print b / a }')"
