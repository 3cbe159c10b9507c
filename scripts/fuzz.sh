#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each of them for a while.
#   scripts/fuzz.sh [SECONDS]   time per target, default 60
# Corpora grow in build-fuzz/corpus/<target>; findings (crash-*, leak-*, timeout-*) are
# written to build-fuzz/findings/<target>/, and the script fails when a target fails.
set -euo pipefail
SECONDS_PER_TARGET="${1:-60}"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build-fuzz"
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKS_FUZZ=ON -DKS_BENCH=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN"
ninja -C "$BUILD" -j"$(nproc)"

status=0
while IFS= read -r target; do
  [ -n "$target" ] || continue
  name="$(basename "$target")"
  corpus="$BUILD/corpus/$name"
  findings="$BUILD/findings/$name"
  mkdir -p "$corpus" "$findings"
  args=(-max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 -artifact_prefix="$findings/")
  # A dictionary next to the target's sources (the build tree mirrors fuzz/<folder>/).
  src_dir="$ROOT/${target#"$BUILD"/}"
  src_dir="$(dirname "$src_dir")"
  for dict in "$src_dir"/*.dict; do
    if [ -f "$dict" ]; then args+=(-dict="$dict"); fi
  done
  echo "== $name for ${SECONDS_PER_TARGET}s"
  if ! "$target" "${args[@]}" "$corpus"; then
    echo "== $name FAILED; see $findings" >&2
    status=1
  fi
done < "$BUILD/fuzz-targets.txt"
exit $status
