#!/usr/bin/env bash
# Installs npm's igc-parser with the script that prints what it reads
# (igcfixes.js) into DIR, the build directory's igccheck/, for the tests
# that read our IGC files with it. npm ci runs only when the lock file has
# changed since the last install. Without node or npm nothing is installed
# (tools/install-deps.sh brings both) and those tests skip.
#   tools/igccheck/install.sh DIR
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
dest=${1:?directory to install into}
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "igccheck: node or npm is not installed (tools/install-deps.sh): nothing installed"
  exit 0
fi
mkdir -p "$dest"
cp "$src/igcfixes.js" "$dest/igcfixes.js"
if cmp -s "$src/package-lock.json" "$dest/package-lock.json" && [ -f "$dest/node_modules/igc-parser/package.json" ]; then
  echo "igccheck: igc-parser is installed in $dest"
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
cd "$dest"
npm ci --no-audit --no-fund --loglevel=error
echo "igccheck: igc-parser installed in $dest"
