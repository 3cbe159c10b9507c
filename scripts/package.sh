#!/usr/bin/env bash
# Builds Kestrel and its Debian package: build/kestrel_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KS_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
cd build
cpack -G DEB
ls kestrel_*.deb
