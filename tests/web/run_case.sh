#!/usr/bin/env bash
# Runs one case of web_test.mjs; skipped (status 77) without Node.js or the
# npm packages of tests/web (scripts/install-deps test installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node > /dev/null; then
  echo "skipped: no node"
  exit 77
fi
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "skipped: no puppeteer-core in $here/node_modules (scripts/install-deps test)"
  exit 77
fi
exec node "$here/web_test.mjs" "$@"
