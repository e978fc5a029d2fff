#!/usr/bin/env bash
# The Debian symbols files at the other word size: builds both libraries for i386 with g++ -m32
# (build/i386; Release, libraries only) and checks their exported symbols against debian/*.symbols
# read as for i386 (scripts/check-symbols.sh --arch i386), where the names with long and unsigned
# long take their arch-bits=32 lines. Needs g++-multilib and libsodium-dev:i386
# (dpkg --add-architecture i386 first); exit status 77 without them, saying what is missing.
#   scripts/check-symbols-i386.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
pc_dir=/usr/lib/i386-linux-gnu/pkgconfig
if ! echo 'int main() {}' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
  echo "symbols i386: no 32-bit g++ (apt-get install g++-multilib)"; exit 77
fi
if [ ! -f "$pc_dir/libsodium.pc" ]; then
  echo "symbols i386: no libsodium for i386 (dpkg --add-architecture i386; apt-get update;" \
    "apt-get install libsodium-dev:i386)"; exit 77
fi
export PKG_CONFIG_LIBDIR=$pc_dir
cmake -S . -B build/i386 -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-m32 \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu \
  -DQUILLNOTE_BUILD_TESTS=OFF -DQUILLNOTE_BUILD_EXAMPLES=OFF -DQUILLNOTE_BUILD_BENCHMARKS=OFF \
  -DQUILLNOTE_INSTALL=OFF >/dev/null
cmake --build build/i386 -j "${QUILLNOTE_JOBS:-$(nproc)}" --target quillnote quillnote_identifier >/dev/null
scripts/check-symbols.sh --arch i386 build/i386/libquillnote.so build/i386/identifier/libquillnote-identifier.so
