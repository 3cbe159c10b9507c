#!/usr/bin/env bash
# Starts the simulated Orvex target (orvex-sim) in the background on a new pty whose file
# system is a demo folder, and prints the pty's path as the only line on stdout.
#
# Usage: scripts/demo-target.sh [--stop] [orvex-sim options...]
#   --stop   stop the demo target started before, and nothing else
# Environment:
#   DEMO_ROOT  the demo folder (default: ${XDG_RUNTIME_DIR:-/tmp}/kestrel-demo-target)
#   ORVEX_SIM  the program (default: build/tools/orvex-sim/orvex-sim, built when missing)
# The folder also holds orvex-sim.pid and orvex-sim.log (the target's command lines).
set -euo pipefail
cd "$(dirname "$0")/.."

ROOT=${DEMO_ROOT:-${XDG_RUNTIME_DIR:-/tmp}/kestrel-demo-target}
SIM=${ORVEX_SIM:-build/tools/orvex-sim/orvex-sim}
PIDFILE=$ROOT/orvex-sim.pid

stop_previous() {
    [ -f "$PIDFILE" ] || return 0
    local pid
    pid=$(cat "$PIDFILE")
    # Only the process this script started: its command line names orvex-sim.
    if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q orvex-sim; then
        kill "$pid"
    fi
    rm -f "$PIDFILE"
}

mkdir -p "$ROOT"
stop_previous
if [ "${1:-}" = "--stop" ]; then exit 0; fi

if [ ! -x "$SIM" ]; then
    echo "Building orvex-sim..." >&2
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
    cmake --build build --target orvex-sim >&2
fi

mkdir -p "$ROOT/H0/SRC" "$ROOT/H0/OBJ"
if [ ! -e "$ROOT/H0/SRC/hello.c" ]; then
    cat >"$ROOT/H0/SRC/hello.c" <<'EOF'
#include <stdio.h>

int main(void)
{
    printf("Hello from the Orvex target\n");
    return 0;
}
EOF
fi
if [ ! -e "$ROOT/H0/README.txt" ]; then
    cat >"$ROOT/H0/README.txt" <<'EOF'
This folder is the file system of the simulated Orvex target.
Try Dir, cd SRC, lu, and Send, Load and Receive from Kestrel's menus.
EOF
fi

OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
nohup "$SIM" --root "$ROOT" --cwd /H0 --verbose "$@" >"$OUT" 2>"$ROOT/orvex-sim.log" </dev/null &
PID=$!
echo "$PID" >"$PIDFILE"

PTY=
for _ in $(seq 200); do
    PTY=$(head -n 1 "$OUT")
    if [ -n "$PTY" ] || ! kill -0 "$PID" 2>/dev/null; then break; fi
    sleep 0.05
done
if [ -z "$PTY" ]; then
    echo "orvex-sim did not start; see $ROOT/orvex-sim.log" >&2
    rm -f "$PIDFILE"
    exit 1
fi
echo "$PTY"
