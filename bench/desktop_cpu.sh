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
export SDL_AUDIODRIVER=dummy
source "$(dirname "$0")/desktop_session.sh"
play_demo "$build" "${options[@]}"

ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }
t0=$(ticks)
w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
w1=$(date +%s.%N)
awk -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v hz="$(getconf CLK_TCK)" 'BEGIN {
  cpu = (t1 - t0) / hz
  printf "cpu=%.2fs wall=%.2fs core=%.2f%%\n", cpu, w1 - w0, 100 * cpu / (w1 - w0) }'
