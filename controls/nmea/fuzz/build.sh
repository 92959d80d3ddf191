#!/bin/sh
# Builds the NMEA fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: controls/nmea/fuzz/build.sh [output folder]   (default: build-fuzz in the source tree)
set -e
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
out=${1:-$src/build-fuzz}
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Core) -I"$src/controls/nmea" -I"$src/platform/automation" \
  "$here/fuzz_nmea.cpp" "$src/controls/nmea/NmeaParse.cpp" "$src/controls/nmea/NmeaSplitter.cpp" \
  "$src/platform/automation/VbError.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/fuzz_nmea"
echo "$out/fuzz_nmea"
