#!/usr/bin/env bash
# A user's Meson build against an installed tree's pkg-config files: configures and builds
# meson.build, runs its tests, and checks that Quillnote left the project's build type, flags and
# install set alone.
#   build-and-run.sh PKGCONFIG_DIR OUTPUT_DIR
# CXX, CXXFLAGS and LDFLAGS are honoured, as Meson does at setup. QUILLNOTE_PKG_CONFIG_STATIC=1
# (a tree of static libraries) sets Meson's prefer_static, which asks pkg-config for --static.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../only-the-tree.sh"
fail() { echo "meson consumer: $*" >&2; exit 1; }

# What Quillnote hands its users is include paths, the static define and libraries: no option
# that would change how the user's own code compiles or links.
static=()
setup=()
if [ "${QUILLNOTE_PKG_CONFIG_STATIC:-0}" = 1 ]; then static=(--static); setup=(-Dprefer_static=true); fi
# Static linking adds what the libraries' own dependencies need (libsodium's -pthread).
for word in $(pkg-config "${static[@]}" --cflags --libs quillnote); do
  case $word in -I* | -DQUILLNOTE_STATIC | -DQUILLNOTE_IDENTIFIER_STATIC | -L* | -l*) ;;
  -pthread) [ ${#static[@]} -gt 0 ] || fail "pkg-config hands users the flag $word" ;;
  *) fail "pkg-config hands users the flag $word" ;; esac
done

rm -rf "$out_dir"
meson setup --buildtype=debugoptimized "${setup[@]}" "$out_dir" "$here" >"$out_dir.log" 2>&1 || { cat "$out_dir.log" >&2; exit 1; }
meson compile -C "$out_dir" >>"$out_dir.log" 2>&1 || { cat "$out_dir.log" >&2; exit 1; }
meson test -C "$out_dir" --print-errorlogs
if [ ${#static[@]} -gt 0 ]; then
  for program in consumer message_only; do
    ! readelf -d "$out_dir/$program" | grep -q 'NEEDED.*libquillnote' ||
      fail "$program links a shared Quillnote library from a static tree"
  done
fi

# The build type and flags are the project's own; it installs its own programs only.
python3 - "$out_dir" "${CXXFLAGS:-}" <<'PY'
import json, subprocess, sys, os
out, cxxflags = sys.argv[1], sys.argv[2].split()
def introspect(what):
    return json.loads(subprocess.check_output(["meson", "introspect", "--" + what, out]))
options = {o["name"]: o["value"] for o in introspect("buildoptions")}
problems = []
if options["buildtype"] != "debugoptimized":
    problems.append("build type is %s" % options["buildtype"])
if options["cpp_args"] != cxxflags:
    problems.append("cpp_args are %s, not %s" % (options["cpp_args"], cxxflags))
installed = sorted(os.path.basename(p) for p in introspect("installed").values())
if installed != ["consumer", "message_only"]:
    problems.append("installs %s" % installed)
if problems:
    sys.exit("meson consumer: " + "; ".join(problems))
print("meson consumer: build type, flags and install set are the project's own")
PY
