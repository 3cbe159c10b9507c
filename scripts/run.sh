#!/usr/bin/env bash
# Builds Kestrel and starts it with a terminal on the simulated Orvex target (orvex-sim on a
# pty). Arguments are passed to Kestrel. The demo's settings file lives in
# ${XDG_RUNTIME_DIR:-/tmp}/kestrel-demo/kestrel.ini; your own settings stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KS_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The manual goes beside the program so that Help opens it.
cmake --build build --target kestrel orvex-sim ks_manual

DEMO=${XDG_RUNTIME_DIR:-/tmp}/kestrel-demo
INI=$DEMO/kestrel.ini
mkdir -p "$DEMO"
PTY=$(DEMO_ROOT="$DEMO/target" bash scripts/demo-target.sh)
trap 'DEMO_ROOT="$DEMO/target" bash scripts/demo-target.sh --stop' EXIT

# The terminal of the last run is reopened at start: point it at this run's pty.
if [ -f "$INI" ] && grep -q '^LastTerminals=' "$INI"; then
    sed -i "s|^LastTerminals=.*|LastTerminals=$PTY|" "$INI"
else
    printf '[TERMSTART]\nSTARTLAST=1\nLastTerminals=%s\n' "$PTY" >>"$INI"
fi
build/src/kestrel "-I=$INI" "$@"
