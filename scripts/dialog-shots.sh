#!/usr/bin/env bash
# Pictures of the dialogs for review, in English and German, under a virtual X display:
# every resource dialog as the platform lays it out (tests/platform/dialog_gallery), then
# the real program: Telnet-Connect while a host is typed, Remote serial as it opens, the
# news box over the frame, and on the simulated target's line the communication settings
# and the port state.
#   KS_DISPLAY=:120 bash scripts/dialog-shots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/dialog-shots}
kestrel=$build/src/kestrel
gallery=$build/tests/platform/dialog_gallery
sim=$build/tools/orvex-sim/orvex-sim
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "dialog-shots: $tool is missing" >&2; exit 1; }
done
for program in "$kestrel" "$gallery" "$sim"; do
  [ -x "$program" ] || { echo "dialog-shots: build first ($program)" >&2; exit 1; }
done
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=${KS_DISPLAY:-:$((90 + RANDOM % 100))}
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$gallery" "$out"

shoot() {
  sleep 0.8
  import -window root "$out/$1"
  echo "wrote $out/$1"
}

# Kestrel in a language with a settings folder of its own. Its first run shows the news
# box and records the version, so that later runs show none.
start_kestrel() {
  local lang=$1
  local cfg=$work/config-$lang
  mkdir -p "$cfg"
  LANG=$lang LANGUAGE= LC_ALL= LC_MESSAGES= XDG_CONFIG_HOME=$cfg QT_QPA_PLATFORM=xcb \
    "$kestrel" -U >"$work/kestrel-$lang.log" 2>&1 &
  kestrel_pid=$!
  pids+=($kestrel_pid)
  frame=$(xdotool search --sync --onlyvisible --pid "$kestrel_pid" --name "Kestrel" | head -n 1)
}

stop_kestrel() {
  kill "$kestrel_pid" 2>/dev/null || true
  wait "$kestrel_pid" 2>/dev/null || true
}

mkdir -p "$work/target/H0"
"$sim" --root "$work/target" >"$work/sim.out" 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
pty=$(head -n 1 "$work/sim.out")

for lang in en_US.UTF-8 de_DE.UTF-8; do
  suffix=en more=m status=s remote=r
  if [ "$lang" = de_DE.UTF-8 ]; then suffix=de more=w status=t remote=e; fi

  # First run: the news box over the frame.
  start_kestrel "$lang"
  shoot "news-$suffix.png"
  xdotool key Return
  sleep 0.3
  stop_kestrel

  start_kestrel "$lang"
  xdotool windowmove --sync "$frame" 0 0 windowsize --sync "$frame" 1000 740
  xdotool windowfocus --sync "$frame"
  sleep 0.3
  # Terminal > Telnet..., a host typed into the host field.
  xdotool key --window "$frame" alt+t
  sleep 0.3
  xdotool key t
  sleep 0.8
  xdotool key ctrl+a
  xdotool type --delay 20 "orvex-target.example.net"
  shoot "telnet-typing-$suffix.png"
  xdotool key Escape
  sleep 0.3
  # Terminal > Remote serial... as it opens.
  xdotool windowfocus --sync "$frame"
  xdotool key --window "$frame" alt+t
  sleep 0.3
  xdotool key "$remote"
  shoot "remote-serial-$suffix.png"
  xdotool key Escape
  sleep 0.3
  # Terminal > More... with the simulated target's line, then its settings and state.
  xdotool windowfocus --sync "$frame"
  xdotool key --window "$frame" alt+t
  sleep 0.3
  xdotool key "$more"
  sleep 0.8
  xdotool key ctrl+a
  xdotool type --delay 20 "$pty"
  xdotool key Return
  sleep 1.5
  xdotool windowfocus --sync "$frame"
  xdotool key --window "$frame" alt+p
  sleep 0.3
  xdotool key p
  shoot "com-settings-$suffix.png"
  xdotool key Escape
  sleep 0.3
  xdotool windowfocus --sync "$frame"
  xdotool key --window "$frame" alt+p
  sleep 0.3
  xdotool key "$status"
  shoot "port-state-$suffix.png"
  xdotool key Escape
  stop_kestrel
done
