#!/usr/bin/env bash
# Builds the settings-document fuzz target with clang (libFuzzer, ASan, UBSan)
# and runs it for a bounded time over a copy of its seeds.
#   bench/fuzz-settings.sh [seconds]      (default 60)
# Exit status 0 when no input failed; the failing input is kept otherwise.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${MIRAVEL_BUILD_DIR:-$root/build}/fuzz-settings"
mkdir -p "$out/corpus" "$out/crashes"
cxx="${CXX_FUZZ:-clang++}"

srcs=(
  "$root"/src/settings/*.cpp
  "$root"/src/platform/files.cpp "$root"/src/platform/paths.cpp "$root"/src/platform/local_time.cpp
  "$root"/src/app/launch_options.cpp "$root"/src/app/launch_settings.cpp
)
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$root/bench/fuzz/settings_fuzz.cpp" "${srcs[@]}" -o "$out/settings_fuzz"

# Seeds are copied so the run's findings never land in the repository.
cp -n "$root"/bench/fuzz/settings_seeds/* "$out/corpus/"
cd "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
./settings_fuzz -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$out/crashes/" -print_final_stats=1 corpus
