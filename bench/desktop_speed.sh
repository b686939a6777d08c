#!/usr/bin/env bash
# Measures the desktop program's real-time speed: emulated frames per wall
# second over SECONDS (default 10) of a run of the demo cartridge, under
# Xvfb. Two F6 snapshots are taken; the demo counts its frames (NMIs) at
# $0000-$0002 of work RAM, the first bytes of a snapshot, and the files'
# modification times give the wall time between them. Options after
# SECONDS go to the program (e.g. --frame-skip 0).
#   bench/desktop_speed.sh BUILD_DIR [SECONDS [OPTION...]]
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS [OPTION...]]}")
seconds=${2:-10}
options=("${@:3}")
source "$(dirname "$0")/desktop_session.sh"
play_demo "$build" "${options[@]}"

snapshot() { # waits for a new snapshot, prints "frames mtime"
  local before
  before=$(stat -c %Y.%N "$work/demo.svr" 2>/dev/null || echo none)
  xdotool key F6
  for _ in $(seq 100); do
    [ -f "$work/demo.svr" ] && [ "$(stat -c %Y.%N "$work/demo.svr")" != "$before" ] && break
    sleep 0.05
  done
  local frames
  frames=$(od -An -tu1 -N3 "$work/demo.svr" | awk '{print $1 + 256 * $2 + 65536 * $3}')
  echo "$frames $(stat -c %.9Y "$work/demo.svr")"
}
read -r f0 t0 < <(snapshot)
sleep "$seconds"
read -r f1 t1 < <(snapshot)
awk -v f0="$f0" -v f1="$f1" -v t0="$t0" -v t1="$t1" 'BEGIN {
  fps = (f1 - f0) / (t1 - t0)
  printf "frames=%d seconds=%.3f fps=%.4f (%+.3f%% from 60.0988)\n", f1 - f0, t1 - t0, fps,
         (fps / 60.0988 - 1) * 100 }'
