#!/usr/bin/env bash
# Builds the web page into FOLDER (FOLDER/page/) for the web tests; skipped
# (status 77) where Emscripten is not installed.
set -euo pipefail
folder=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v emcmake > /dev/null; then
  echo "skipped: no Emscripten (scripts/install-deps web installs it)"
  exit 77
fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$top/src/web" -B "$folder" -DVOBIX_WERROR=ON > /dev/null
cmake --build "$folder" -j4
