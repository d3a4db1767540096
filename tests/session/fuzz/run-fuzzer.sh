#!/bin/sh
# Builds the session-file fuzzer with clang (libFuzzer, ASan, UBSan) and runs it for a while,
# seeded with the golden session files. Usage: run-fuzzer.sh [seconds] [source dir]
set -eu
seconds=${1:-120}
here=$(cd "$(dirname "$0")" && pwd)
src=${2:-$(cd "$here/../../.." && pwd)}
build=${VELMORA_FUZZ_BUILD:-$src/build-fuzz}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON >/dev/null
cmake --build "$build" --target session_load_fuzzer -j2
corpus="$build/session-corpus"
mkdir -p "$corpus" "$build/session-crashes"
# The first byte picks the file's extension; each seed gets another one.
i=0
for f in "$here"/../golden/*; do
  { printf "\\$(printf %o $i)"; cat "$f"; } > "$corpus/seed-$i"
  i=$((i + 1))
done
export UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen HOME="$build/fuzz-home" XDG_CONFIG_HOME="$build/fuzz-home/.config"
mkdir -p "$HOME"
"$build/tests/session/fuzz/session_load_fuzzer" -max_total_time="$seconds" -max_len=4096 \
  -artifact_prefix="$build/session-crashes/" "$corpus"
