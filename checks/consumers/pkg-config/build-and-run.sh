#!/usr/bin/env bash
# A user's build without CMake: compiles consumer.cpp and message_only.cpp with exactly the flags
# that `pkg-config --cflags --libs quillnote` gives, and cloudevents_consumer.cpp with those of
# quillnote-cloudevents, then runs them.
#   build-and-run.sh PKGCONFIG_DIR OUTPUT_DIR
# CXX (default c++), CXXFLAGS and LDFLAGS are honoured; QUILLNOTE_PKG_CONFIG_STATIC=1 asks for
# `pkg-config --static` (a tree of static libraries). The libraries sit outside the default
# linker path, so the program is given an rpath to the libdir that the .pc file names.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../only-the-tree.sh"
mkdir -p "$out_dir"

static=()
[ "${QUILLNOTE_PKG_CONFIG_STATIC:-0}" = 1 ] && static=(--static)
flags=$(pkg-config "${static[@]}" --cflags --libs quillnote)
libdir=$(pkg-config --variable=libdir quillnote)
echo "pkg-config ${static[*]} --cflags --libs quillnote: $flags"
# The .pc files must point into the tree they were found in, wherever it was unpacked.
real_libdir=$(cd "$libdir" && pwd -P)
real_pc_dir=$(cd "$pc_dir" && pwd -P)
[ "$real_pc_dir" = "$real_libdir/pkgconfig" ] ||
  { echo "libdir $real_libdir is not the tree of $real_pc_dir" >&2; exit 1; }

# message_only links with --as-needed, as some distributions do by default.
for program in consumer message_only; do
  extra=()
  [ "$program" = message_only ] && extra=(-Wl,--as-needed)
  # shellcheck disable=SC2086  # the flags are meant to be split into words
  ${CXX:-c++} -std=c++11 -Wall -Wextra -Wpedantic -Werror ${CXXFLAGS:-} "$here/../$program.cpp" -o "$out_dir/$program" \
    "${extra[@]}" $flags -Wl,-rpath,"$libdir" ${LDFLAGS:-}
  if [ ${#static[@]} -gt 0 ] && readelf -d "$out_dir/$program" | grep -q 'NEEDED.*libquillnote'; then
    echo "$program links a shared Quillnote library from a static tree" >&2
    exit 1
  fi
  "$out_dir/$program"
done

# The CloudEvents library by its own .pc file, which brings the message library's.
flags=$(pkg-config "${static[@]}" --cflags --libs quillnote-cloudevents)
echo "pkg-config ${static[*]} --cflags --libs quillnote-cloudevents: $flags"
# shellcheck disable=SC2086
${CXX:-c++} -std=c++11 -Wall -Wextra -Wpedantic -Werror ${CXXFLAGS:-} "$here/../cloudevents_consumer.cpp" \
  -o "$out_dir/cloudevents_consumer" $flags -Wl,-rpath,"$libdir" ${LDFLAGS:-}
if [ ${#static[@]} -gt 0 ] && readelf -d "$out_dir/cloudevents_consumer" | grep -q 'NEEDED.*libquillnote'; then
  echo "cloudevents_consumer links a shared Quillnote library from a static tree" >&2
  exit 1
fi
"$out_dir/cloudevents_consumer"
