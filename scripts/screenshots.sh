#!/usr/bin/env bash
# Makes the manual's screenshots: runs the built Kestrel under a virtual X display, in
# English and German, drives it with xdotool and writes PNGs into docs/manual/images/.
# Where the serial connection works, a terminal on the simulated target orvex-sim is
# shot as well.
#   bash scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
kestrel=$build/src/kestrel
sim=$build/tools/orvex-sim/orvex-sim
out=docs/manual/images
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done
[ -x "$kestrel" ] || { echo "screenshots: build Kestrel first ($kestrel)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 900x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# A first run records the version in the settings file; later runs then show no news box.
mkdir -p "$work/seed"
XDG_CONFIG_HOME=$work/seed QT_QPA_PLATFORM=offscreen "$kestrel" >"$work/seed.log" 2>&1 &
seed_pid=$!
for _ in $(seq 1 100); do
  grep -q '^LastRunVersion=.' "$work/seed/Corax/kestrel.ini" 2>/dev/null && break
  sleep 0.1
done
kill "$seed_pid" 2>/dev/null || true
wait "$seed_pid" 2>/dev/null || true
version_line=$(grep '^LastRunVersion=' "$work/seed/Corax/kestrel.ini" || true)

# One run of Kestrel in a language; prints the frame's window id.
start_kestrel() {
  local lang=$1
  local cfg=$work/config-$lang
  mkdir -p "$cfg/Corax"
  # No news box; the frame is then made to fill the screen.
  printf '[Window]\n%s\n' "$version_line" >"$cfg/Corax/kestrel.ini"
  LANG=$lang LANGUAGE= LC_ALL= LC_MESSAGES= XDG_CONFIG_HOME=$cfg QT_QPA_PLATFORM=xcb \
    "$kestrel" -U >"$work/kestrel-$lang.log" 2>&1 &
  kestrel_pid=$!
  pids+=($kestrel_pid)
  local wid
  wid=$(xdotool search --sync --onlyvisible --pid "$kestrel_pid" --name "Kestrel" | head -n 1)
  xdotool windowmove --sync "$wid" 0 0 windowsize --sync "$wid" 900 640
  xdotool windowfocus --sync "$wid"
  sleep 0.5
  frame=$wid
}

stop_kestrel() {
  kill "$kestrel_pid" 2>/dev/null || true
  wait "$kestrel_pid" 2>/dev/null || true
}

shoot() {
  import -window root "$out/$1"
  echo "screenshots: $out/$1"
}

for lang in en_US.UTF-8 de_DE.UTF-8; do
  suffix=""
  more_key=m
  if [ "$lang" = de_DE.UTF-8 ]; then
    suffix="-de"
    more_key=w
  fi
  start_kestrel "$lang"
  shoot "frame$suffix.png"
  # The Terminal menu, opened with its mnemonic.
  xdotool key --window "$frame" alt+t
  sleep 0.5
  shoot "terminal-menu$suffix.png"
  xdotool key Escape Escape
  # Terminal > Autostart..., then ? > Info...
  xdotool key --window "$frame" alt+t
  sleep 0.3
  xdotool key a
  sleep 0.8
  shoot "autostart$suffix.png"
  xdotool key Escape
  sleep 0.3
  xdotool windowfocus --sync "$frame"
  xdotool key --window "$frame" alt+question
  sleep 0.3
  # "Info..." has no mnemonic; it is the first item.
  xdotool key Return
  sleep 0.8
  shoot "about$suffix.png"
  xdotool key Escape
  sleep 0.3
  if [ -x "$sim" ]; then
    mkdir -p "$work/target/H0/SRC"
    printf 'hello from the target\n' >"$work/target/H0/SRC/hello.txt"
    "$sim" --root "$work/target" >"$work/sim.out" 2>"$work/sim.log" &
    pids+=($!)
    for _ in $(seq 1 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
    pty=$(head -n 1 "$work/sim.out")
    # Terminal > More... with the pty's path typed in, then Orvex > Dir.
    import -window root -crop 900x600+0+20 +repage "$work/before.png"
    xdotool key --window "$frame" alt+t
    sleep 0.3
    xdotool key "$more_key"
    sleep 0.8
    xdotool type --delay 20 "$pty"
    xdotool key Return
    sleep 2
    xdotool key --window "$frame" alt+o
    sleep 0.3
    xdotool key d
    sleep 2
    import -window root "$work/after.png"
    # A terminal window changes far more than the few pixels of the clock.
    changed=$(convert "$work/after.png" -crop 900x600+0+20 +repage "$work/before.png" \
      -metric AE -compare -format '%[distortion]' info: 2>/dev/null || echo 0)
    if [ "${changed%.*}" -gt 5000 ]; then
      cp "$work/after.png" "$out/terminal-orvex$suffix.png"
      echo "screenshots: $out/terminal-orvex$suffix.png"
    else
      echo "screenshots: no terminal opened on $pty; the orvex-sim shot is skipped"
      xdotool key Escape Escape Escape
    fi
  fi
  stop_kestrel
done
