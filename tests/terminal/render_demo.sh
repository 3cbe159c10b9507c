#!/usr/bin/env bash
# Under a virtual X display with a German keyboard layout: the terminal window is
# pictured (its own picture and the display's), and typing ä sends 61 65. The server
# must not reset when its last client leaves, or it forgets the layout.
set -u
DEMO=$1
OUT=${2:-.}
for tool in Xvfb xdotool setxkbmap import; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 1; }
done
DISPLAY_NUM=$(( 90 + RANDOM % 400 ))
while [ -e /tmp/.X11-unix/X$DISPLAY_NUM ]; do DISPLAY_NUM=$(( DISPLAY_NUM + 1 )); done
export DISPLAY=:$DISPLAY_NUM
Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XPID=$!
LOG=$(mktemp)
trap 'kill $XPID 2>/dev/null; rm -f "$LOG"' EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
for _ in $(seq 20); do
  setxkbmap -layout de 2>/dev/null && setxkbmap -query | grep -q '^layout: *de$' && break
  sleep 0.2
done
setxkbmap -query | grep -q '^layout: *de$' || { echo "no German layout"; exit 1; }
"$DEMO" "$OUT/terminal_window.png" >"$LOG" 2>&1 &
DPID=$!
for _ in $(seq 100); do grep -q ready "$LOG" && break; sleep 0.1; done
grep -q ready "$LOG" || { echo "demo not ready"; cat "$LOG"; kill $DPID; exit 1; }
WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^KESTREL' | head -1)
[ -n "$WID" ] || { echo "no window"; kill $DPID; exit 1; }
xdotool windowfocus --sync "$WID"
sleep 0.3
import -window root "$OUT/terminal_display.png"
xdotool key adiaeresis
for _ in $(seq 50); do kill -0 $DPID 2>/dev/null || break; sleep 0.1; done
if kill -0 $DPID 2>/dev/null; then echo "no bytes sent"; cat "$LOG"; kill $DPID; exit 1; fi
wait $DPID
rc=$?
cat "$LOG"
[ $rc -eq 0 ] || { echo "demo exit code $rc"; exit 1; }
grep -q "sent 61" "$LOG" && grep -q "sent 65" "$LOG" || { echo "ä did not send 61 65"; exit 1; }
[ -s "$OUT/terminal_window.png" ] && [ -s "$OUT/terminal_display.png" ]
