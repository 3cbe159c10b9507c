#!/usr/bin/env bash
# usage: test_deb.sh BUILD_DIR CPACK
set -uo pipefail
build=$1
cpack=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$work"/out/kestrel_*.deb)
[ -f "${debs[0]}" ] || { cat "$work/cpack.log"; echo "FAIL: no kestrel_*.deb"; exit 1; }
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = kestrel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Kestrel developers" ] || fail "maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libudev1 libcurl4 libssl3 \
  fonts-dejavu-core libx11-6; do
  [[ ",$depends," =~ [,\ ]$dep[\ ,\(] ]] || fail "Depends lacks $dep: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for bin in kestrel kestrel-replay orvex-sim kestrel-keyswitch-passwd; do
  [ -x "$root/usr/bin/$bin" ] || fail "usr/bin/$bin"
  man=$root/usr/share/man/man1/$bin.1.gz
  if [ -f "$man" ]; then
    gzip -dc "$man" | grep -q "^\.TH ${bin^^} 1" || fail "$bin.1.gz is no man page of $bin"
  else
    fail "man page of $bin"
  fi
done
gzip -dc "$root/usr/share/man/man1/kestrel.1.gz" 2>/dev/null | grep -qF '\fB\-I\fR' ||
  fail "kestrel.1 does not describe -I"

desktop=$root/usr/share/applications/kestrel.desktop
if [ -f "$desktop" ]; then
  for line in "Type=Application" "Exec=kestrel" "Icon=kestrel"; do
    grep -qx "$line" "$desktop" || fail "desktop entry lacks $line"
  done
else
  fail "desktop entry"
fi
grep -q "<svg" "$root/usr/share/icons/hicolor/scalable/apps/kestrel.svg" 2>/dev/null || fail "SVG icon"
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/kestrel.png
  [ "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "PNG icon $size"
done

# The program opens <bin>/../share/doc/kestrel/<page>; every local link of the manual
# must lead to a file of the package.
doc=$root/usr/bin/../share/doc/kestrel
for page in index.html help.html de/index.html de/help.html; do
  [ -f "$doc/$page" ] || fail "manual page $page"
done
python3 - "$root/usr/share/doc/kestrel" <<'PY' || fail "manual links"
import os, re, sys
base = sys.argv[1]
bad = 0
for folder, _, names in os.walk(base):
    for name in names:
        if not name.endswith(".html"):
            continue
        path = os.path.join(folder, name)
        text = open(path, encoding="utf-8").read()
        for link in re.findall(r'(?:href|src)="([^"#]*)(?:#[^"]*)?"', text):
            if not link or re.match(r"[a-z]+:", link):
                continue
            if not os.path.exists(os.path.normpath(os.path.join(folder, link))):
                print(f"{os.path.relpath(path, base)}: broken link {link}")
                bad += 1
sys.exit(1 if bad else 0)
PY

# The installed program starts offscreen with a settings file of its own: the frame's
# autostart records the version it ran, which proves that Qt, its plugins and the program
# came up from the package.
home=$work/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/kestrel" >"$work/kestrel.log" 2>&1 &
pid=$!
ini=$home/.config/Corax/kestrel.ini
for _ in $(seq 1 200); do
  grep -q '^LastRunVersion=.' "$ini" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if grep -q '^LastRunVersion=.' "$ini" 2>/dev/null; then
  kill -0 $pid 2>/dev/null || fail "installed kestrel ended early: $(cat "$work/kestrel.log")"
else
  fail "installed kestrel did not start: $(cat "$work/kestrel.log")"
fi
kill $pid 2>/dev/null
wait $pid 2>/dev/null
# "Help" of the installed program opens the installed manual, the German one for German
# users. A stand-in for xdg-open records what the desktop was asked to open.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  mkdir -p "$work/fakebin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$work/opened" >"$work/fakebin/xdg-open"
  chmod +x "$work/fakebin/xdg-open"
  Xvfb -displayfd 3 -screen 0 900x640x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$work/display")
  for case in "en_US.UTF-8 index.html" "de_DE.UTF-8 de/index.html"; do
    set -- $case
    : >"$work/opened"
    LANG=$1 LANGUAGE= LC_ALL= LC_MESSAGES= PATH=$work/fakebin:$PATH HOME=$home \
      XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=xcb "$root/usr/bin/kestrel" \
      >"$work/kestrel-x.log" 2>&1 &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid --name Kestrel | head -n 1)
    if [ -n "$wid" ]; then
      xdotool windowfocus --sync "$wid"
      xdotool key --window "$wid" alt+question
      sleep 0.3
      xdotool key h
      for _ in $(seq 1 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
      [ "$(cat "$work/opened")" = "file://$root/usr/share/doc/kestrel/$2" ] ||
        fail "Help ($1) opened '$(cat "$work/opened")', not the installed $2"
    else
      fail "installed kestrel showed no window under Xvfb: $(cat "$work/kestrel-x.log")"
    fi
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
  done
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
else
  echo "Xvfb or xdotool missing: Help not checked"
fi

out=$("$root/usr/bin/orvex-sim" --help 2>&1) || fail "installed orvex-sim --help"
[[ $out == *"Usage: orvex-sim"* ]] || fail "orvex-sim help text"

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$deb") checked"
