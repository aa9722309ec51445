#!/usr/bin/env bash
# Fuzzes the exit-picture decoders (JPEG, PNG, BMP, WebP) with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   bench/fuzz-exit-picture.sh [seconds]   seconds per format, default 60
# MIRAVEL_FUZZ_FORMATS (default "jpg png bmp webp") picks the formats.
# Builds with clang into $MIRAVEL_FUZZ_DIR (default build/fuzz-exit-picture),
# makes small seed pictures of each format with ffmpeg, and runs each format
# for the given time with a 600 MB allocation limit. stb_image's memcpy of
# zero bytes from or to a null pointer is not reported (the program's own
# build keeps null checks for it: -fno-delete-null-pointer-checks). Crashes are kept there as
# crash-<format>-*; the status is non-zero when any run found one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out=${MIRAVEL_FUZZ_DIR:-$root/build/fuzz-exit-picture}
mkdir -p "$out"

src="$root/src"
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -fno-delete-null-pointer-checks -fno-sanitize=nonnull-attribute \
  -I"$src" $(pkg-config --cflags libwebp) \
  "$root/bench/fuzz/exit_picture_fuzz.cpp" \
  "$src/exitview/exit_loader.cpp" "$src/exitview/exit_files.cpp" "$src/exitview/picture_source.cpp" \
  "$src/exitview/capped_alloc.cpp" "$src/exitview/stb_image_unit.cpp" "$src/exitview/stb_resize_unit.cpp" \
  "$src/exitview/webp_decode.cpp" "$src/platform/paths.cpp" \
  $(pkg-config --libs libwebp) -lpthread \
  -o "$out/exit_picture_fuzz"

# Seeds: a few small pictures per format in the pixel layouts the decoders
# take different paths for.
seed() {  # format name pix_fmt [extra ffmpeg options...]
  local fmt=$1 name=$2 pix=$3
  shift 3
  mkdir -p "$out/seeds-$fmt"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=37x23:rate=1" -frames:v 1 -pix_fmt "$pix" "$@" \
    "$out/seeds-$fmt/$name" </dev/null
}
seed png rgb.png rgb24
seed png rgba.png rgba
seed png grey.png gray
seed png grey16.png gray16be
seed png rgb16.png rgb48be
seed png pal.png pal8
seed jpg q90.jpg yuvj444p -q:v 2
seed jpg q30.jpg yuvj420p -q:v 20
seed jpg grey.jpg gray
seed bmp rgb.bmp bgr24
seed bmp bgra.bmp bgra
seed bmp pal.bmp pal8
seed webp lossy.webp yuv420p -c:v libwebp -lossless 0
seed webp lossless.webp bgra -c:v libwebp -lossless 1

status=0
for fmt in ${MIRAVEL_FUZZ_FORMATS:-jpg png bmp webp}; do
  mkdir -p "$out/corpus-$fmt"
  echo "== $fmt: ${seconds} s"
  MIRAVEL_FUZZ_EXT=$fmt "$out/exit_picture_fuzz" -max_total_time="$seconds" -malloc_limit_mb=600 \
    -rss_limit_mb=2560 -max_len=262144 -print_final_stats=1 -artifact_prefix="$out/crash-$fmt-" \
    "$out/corpus-$fmt" "$out/seeds-$fmt" 2>"$out/log-$fmt.txt" || status=1
  tail -n 12 "$out/log-$fmt.txt" | grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY|Done' || true
done
exit $status
