#!/usr/bin/env bash
# End to end: the frame opens captioned "KESTREL" under a virtual X display, and
# Alt+T, E ("&End Kestrel") ends the process with exit code 0.
set -u
KESTREL=$1
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 1; }
done
DISPLAY_NUM=$(( 90 + RANDOM % 400 ))
while [ -e /tmp/.X11-unix/X$DISPLAY_NUM ]; do DISPLAY_NUM=$(( DISPLAY_NUM + 1 )); done
export DISPLAY=:$DISPLAY_NUM
export XDG_CONFIG_HOME=$(mktemp -d)
Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
trap 'kill $XPID 2>/dev/null; rm -rf "$XDG_CONFIG_HOME"' EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
"$KESTREL" &
KPID=$!
WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^KESTREL$' | head -1)
# A first run after a version change shows the news once; it is confirmed like a user would.
NEWS=$(timeout 10 xdotool search --sync --onlyvisible --name '^KSX - News$' | head -1)
if [ -n "$NEWS" ]; then
  xdotool windowfocus --sync "$NEWS" key Return
  sleep 0.3
fi
[ -n "$WID" ] || { echo "no window captioned KESTREL"; kill $KPID; exit 1; }
xdotool windowfocus --sync "$WID"
sleep 0.3
xdotool key alt+t
sleep 0.3
xdotool key e
for _ in $(seq 100); do kill -0 $KPID 2>/dev/null || break; sleep 0.1; done
if kill -0 $KPID 2>/dev/null; then echo "still running after End Kestrel"; kill $KPID; exit 1; fi
wait $KPID
rc=$?
echo "exit code $rc"
exit $rc
