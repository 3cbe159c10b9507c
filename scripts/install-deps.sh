#!/usr/bin/env bash
# Installs every build and test dependency of Kestrel on Debian/Ubuntu.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config clang-14 libclang-rt-14-dev clang-format \
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev libx11-dev libxtst-dev fonts-dejavu-core \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  libudev-dev libcurl4-openssl-dev libssl-dev libvterm-dev \
  xvfb xterm xdotool x11-apps x11-xkb-utils xkb-data imagemagick telnetd inetutils-telnet openssl \
  python3 python3-serial ser2net busybox netbase iproute2 util-linux
