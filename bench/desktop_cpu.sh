#!/usr/bin/env bash
# Measures the desktop program's processor time while a game plays at real
# speed: the share of one core the program takes (all its threads) over
# SECONDS (default 20) of a run of the demo cartridge under Xvfb, from its
# user and system time in /proc. Options after SECONDS go to the program,
# e.g. a settings file with RewindSeconds=0 against the default to find what
# the rewind history costs:
#   bench/desktop_cpu.sh BUILD_DIR [SECONDS [OPTION...]]
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS [OPTION...]]}")
seconds=${2:-20}
options=("${@:3}")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" HOME="$work" XDG_CONFIG_HOME="$work/config"
export GSETTINGS_BACKEND=memory SDL_AUDIODRIVER=dummy
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool get_num_desktops >/dev/null 2>&1 && break; sleep 0.1; done

cp "$build/carts/demo.nes" "$work/"
(cd "$work" && exec "$build/vobix" "${options[@]}" demo.nes >/dev/null 2>&1) &
program=$!
pids+=($program)
sleep 3
xdotool mousemove 121 105 click 1 # "Load Rom"
sleep 3

ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }
t0=$(ticks)
w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
w1=$(date +%s.%N)
awk -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v hz="$(getconf CLK_TCK)" 'BEGIN {
  cpu = (t1 - t0) / hz
  printf "cpu=%.2fs wall=%.2fs core=%.2f%%\n", cpu, w1 - w0, 100 * cpu / (w1 - w0) }'
