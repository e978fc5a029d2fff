# Adoption checks: what a user or packager meets before the code. Each part may run alone:
#   bash scripts/test-stages/60-adoption.sh [format-tidy] [docs] [packages]   (default: all)
#   format-tidy  clang-format 14 on every tracked C++ file, then clang-tidy 14 (.clang-tidy) on
#                the libraries' sources with the clang preset's compile_commands.json (build/tidy)
#   docs         the API reference builds with no Doxygen warning, the gate rejects an
#                undocumented member; search, quick start, examples, groups, an example on every
#                class page, each member on one page, and no private code in it
#   packages     the three Debian packages: lintian, fields, contents, the ldconfig trigger, the
#                symbols file, run-time dependencies, and the find_package, pkg-config and Meson
#                consumers built against the unpacked tree
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

format-tidy() {
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "format check needs a git checkout to know the tracked files" >&2; exit 1; }
  git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp' |
    xargs -0 -r clang-format-14 --dry-run --Werror
  echo "format: $(git ls-files -- '*.cpp' '*.cc' '*.h' '*.hpp' | wc -l) tracked files clean"

  # A configure of its own: the build-and-test stage may be building build/clang meanwhile.
  cmake --preset clang -B build/tidy >/dev/null
  sources=$(git ls-files -- 'src/*.cpp' 'identifier/src/*.cpp' ':!:*_test.cpp')
  [ -n "$sources" ] || { echo "tidy: no library sources found" >&2; exit 1; }
  # One file per process, in parallel; any finding is an error (WarningsAsErrors in .clang-tidy).
  # The private headers are this tree's src/ folders, named from the root: .clang-tidy's own
  # filter would also take in every header of a tree checked out below a folder called src.
  mkdir -p build && rm -f build/tidy.log
  if printf '%s\n' $sources |
    xargs -r -P "${QUILLNOTE_JOBS:-$(nproc)}" -n 1 clang-tidy-14 -p build/tidy --quiet \
      --header-filter="^$PWD/(identifier/)?src/" >build/tidy.log 2>&1; then
    status=0
  else
    status=$?
  fi
  grep -v -E '^[0-9]+ warnings? generated\.$' build/tidy.log || true
  [ "$status" -eq 0 ] || { echo "tidy: findings above" >&2; exit 1; }
  echo "tidy: $(printf '%s\n' $sources | wc -l) library sources clean"
}

docs() {
  cmake --preset docs >/dev/null
  cmake --build --preset docs
  html=build/docs/docs/html
  fail() { echo "docs: $*" >&2; exit 1; }
  classes="classUUId classCommonMessageProperties classQuillnote classNullMessage classISerializable"
  for page in index $classes namespacequillnote group__identifier group__record group__message \
    group__helpers examples readme_example_8cpp-example quillnote_example_8cpp-example \
    mqtt_bridge_2mqtt_fields_8h-example mqtt_bridge_2requester_8cpp-example \
    mqtt_bridge_2worker_8cpp-example; do
    [ -f "$html/$page.html" ] || fail "$page.html is missing"
  done
  [ -f "$html/search/search.js" ] && grep -q 'initMenu(.*true' "$html/index.html" || fail "no search box"
  grep -q 'Quick start' "$html/index.html" || fail "the main page has no quick start"
  grep -q 'stringliteral">&quot;order.created&quot;' "$html/index.html" ||
    fail "the quick start does not show examples/readme_example.cpp"
  for page in $classes; do
    grep -q 'class="fragment"' "$html/$page.html" || fail "$page.html shows no example"
  done
  for group in identifier:classUUId record:classCommonMessageProperties message:classQuillnote \
    message:classNullMessage message:classISerializable helpers:namespacequillnote; do
    grep -q "href=\"${group#*:}.html\"" "$html/group__${group%%:*}.html" ||
      fail "group ${group%%:*} does not list ${group#*:}"
  done
  # A member's documentation has one anchor; the same anchor on two pages is a member documented twice.
  twice=$(grep -o 'class="memtitle"><span class="permalink"><a href="#[^"]*"' "$html"/*.html |
    sed 's/.*href="#//' | sort | uniq -d)
  [ -z "$twice" ] || fail "members documented on more than one page: $twice"
  if grep -rlE 'generateIdentifier|KeyState|allBytesAllowed' "$html" >/dev/null; then
    fail "private code leaked into the reference"
  fi

  # A warning must fail: the same configuration over a header with an undocumented member.
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  printf '/// @file\n/// Probe.\n\n/// A documented class.\nclass Probe {\n public:\n  void undocumented();\n};\n' \
    >"$probe/probe.h"
  if { cat build/docs/docs/Doxyfile; echo "INPUT = $probe/probe.h"; echo "OUTPUT_DIRECTORY = $probe"; \
       echo "USE_MDFILE_AS_MAINPAGE ="; } | doxygen - >"$probe/log" 2>&1; then
    echo "docs: Doxygen accepted an undocumented member; warnings are not errors" >&2
    exit 1
  fi
  grep -q 'undocumented' "$probe/log" || { cat "$probe/log" >&2; exit 1; }
  echo "docs: reference built without warnings in $html"
}

packages() {
  cmake --preset package >/dev/null
  cmake --build --preset package -j "${QUILLNOTE_JOBS:-$(nproc)}"
  rm -rf build/package/packages
  # CPack warns that the two maintainer scripts named to stop it writing its own do not exist
  # (cmake/QuillnotePackaging.cmake); that is the intent, so only a failure shows its output.
  cpack --preset package >build/package/cpack.log 2>&1 || { cat build/package/cpack.log; exit 1; }

  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
  major=${version%%.*}
  runtime_name=libquillnote$major
  runtime=build/package/packages/${runtime_name}_${version}_$(dpkg --print-architecture).deb
  dev=build/package/packages/libquillnote-dev_${version}_$(dpkg --print-architecture).deb
  doc=build/package/packages/libquillnote-doc_${version}_all.deb
  for deb in "$runtime" "$dev" "$doc"; do
    [ -f "$deb" ] || { echo "packages: $deb was not built" >&2; ls build/package/packages >&2; exit 1; }
  done

  fail() { echo "packages: $*" >&2; exit 1; }
  field() { dpkg-deb -f "$1" "$2"; }
  [ "$(field "$runtime" Version)" = "$version" ] || fail "runtime version is not $version"
  [ "$(field "$dev" Version)" = "$version" ] || fail "dev version is not $version"
  [ "$(field "$doc" Version)" = "$version" ] || fail "doc version is not $version"
  [ "$(field "$doc" Architecture)" = all ] || fail "the doc package is not Architecture: all"
  [ "$(field "$doc" Section)" = doc ] || fail "the doc package is not in section doc"
  [ -z "$(field "$doc" Depends)" ] || fail "the doc package depends on $(field "$doc" Depends)"
  field "$dev" Depends | grep -qxF "$runtime_name (= $version), libboost-dev (>= 1.74)" ||
    fail "dev package must depend on $runtime_name of its own version and on libboost-dev"

  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  root=$scratch/root
  dpkg-deb -x "$runtime" "$root"
  dpkg-deb -x "$dev" "$root"
  dpkg-deb -e "$runtime" "$scratch/control"
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  libdir=$root/usr/lib/$multiarch

  # Contents: the runtime package has the versioned libraries only; the rest is in the dev package.
  runtime_files=$(dpkg-deb -c "$runtime" | awk '{print $6}' | grep -v '/$' | sort)
  expected_runtime=$(printf '%s\n' \
    "./usr/lib/$multiarch/libquillnote-identifier.so.$major" \
    "./usr/lib/$multiarch/libquillnote-identifier.so.$version" \
    "./usr/lib/$multiarch/libquillnote.so.$major" \
    "./usr/lib/$multiarch/libquillnote.so.$version" \
    "./usr/share/doc/$runtime_name/changelog.gz" "./usr/share/doc/$runtime_name/copyright" | sort)
  [ "$runtime_files" = "$expected_runtime" ] ||
    fail "runtime package holds
  $runtime_files
  instead of
  $expected_runtime"
  dev_files=$(dpkg-deb -c "$dev" | awk '{print $6}')
  for header in $(git ls-files -- 'include/quillnote/*.h' 'identifier/include/quillnote/*.h'); do
    grep -qxF "./usr/include/quillnote/$(basename "$header")" <<<"$dev_files" ||
      fail "dev package lacks the header $(basename "$header")"
  done
  for file in libquillnote.so libquillnote-identifier.so cmake/Quillnote/QuillnoteConfig.cmake \
    cmake/Quillnote/QuillnoteConfigVersion.cmake cmake/Quillnote/QuillnoteTargets.cmake \
    pkgconfig/quillnote.pc pkgconfig/quillnote-identifier.pc; do
    grep -qxF "./usr/lib/$multiarch/$file" <<<"$dev_files" || fail "dev package lacks $file"
  done
  ! grep -q '\.so\.' <<<"$dev_files" || fail "dev package holds versioned libraries"
  ! grep -q '\.html$' <<<"$runtime_files$dev_files" || fail "the reference is in a library package"

  # The doc package: the reference as the docs build makes it (search, groups, examples, every
  # class page), its copyright, and nothing outside its own documentation folder.
  doc_files=$(dpkg-deb -c "$doc" | awk '{print $6}' | grep -v '/$')
  docdir=./usr/share/doc/libquillnote-doc
  ! grep -vq "^$docdir/" <<<"$doc_files" || fail "the doc package holds files outside $docdir:
  $(grep -v "^$docdir/" <<<"$doc_files")"
  for file in copyright html/index.html html/search/search.js html/search/searchdata.js \
    html/classUUId.html html/classCommonMessageProperties.html html/classQuillnote.html \
    html/classNullMessage.html html/classISerializable.html html/group__identifier.html \
    html/group__record.html html/group__message.html html/group__helpers.html html/examples.html \
    html/quillnote_example_8cpp-example.html; do
    grep -qxF "$docdir/$file" <<<"$doc_files" || fail "doc package lacks $file"
  done
  packaged_html=$(sed -n "s|^$docdir/html/||p" <<<"$doc_files" | sort)
  built_html=$(cd build/package/docs/html && find . -type f | sed 's|^\./||' | sort)
  [ "$packaged_html" = "$built_html" ] || fail "the doc package's HTML differs from the reference built"

  # Debian's policy checker: no error. Each warning it may give is explained here; any other
  # warning is shown and fails too, so that it is either fixed or explained.
  lintian --tag-display-limit 0 "$runtime" "$dev" "$doc" >"$scratch/lintian" 2>&1 || true
  grep -v -e '^running with root privileges' "$scratch/lintian" | sed 's/^/packages: lintian: /' || true
  ! grep -q '^E: ' "$scratch/lintian" || fail "lintian reports errors (above)"
  ! grep -q '^W: ' "$scratch/lintian" || fail "lintian warns (above): fix it, or explain it here"
  echo "packages: lintian: no error, no warning"

  # The linker cache is refreshed by the ldconfig trigger, and there are no maintainer scripts.
  grep -qx 'activate-noawait ldconfig' "$scratch/control/triggers" || fail "no ldconfig trigger"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$scratch/control/$script" ] || fail "the runtime package has a $script script"
  done

  # The symbols file: what a program needs is the oldest release with every symbol it uses. The
  # consumer built below uses only what 1.0.0 had.
  grep -q "^libquillnote.so.$major $runtime_name #MINVER#" "$scratch/control/symbols" ||
    fail "the runtime package has no symbols file for libquillnote.so.$major"

  # Run-time dependencies: every package that dpkg-shlibdeps derives from the packaged libraries
  # is declared, with a version at least as high. The package's own shlibs file answers for the
  # library that the other one needs, and so is checked on the way.
  mkdir -p "$scratch/shlibdeps/debian"
  printf 'Source: quillnote\n\nPackage: %s\nArchitecture: any\n' "$runtime_name" \
    >"$scratch/shlibdeps/debian/control"
  derived=$(cd "$scratch/shlibdeps" &&
    dpkg-shlibdeps -O -L"$scratch/control/shlibs" -x"$runtime_name" -l"$libdir" \
      "$libdir"/libquillnote*.so."$version" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  [ -n "$derived" ] || fail "dpkg-shlibdeps derived nothing"
  declared=$(field "$runtime" Depends)
  echo "packages: declared Depends: $declared"
  echo "packages: derived from the libraries: $derived"
  IFS=',' read -ra needs <<<"$derived"
  for need in "${needs[@]}"; do
    need=$(echo "$need" | xargs)
    name=${need%% *}
    want=$(sed -n 's/.*(>= \(.*\))/\1/p' <<<"$need")
    have=$(tr ',' '\n' <<<"$declared" | sed -n "s/^ *$name (>= \(.*\))\$/\1/p")
    [ -n "$have" ] || fail "runtime package does not declare $need"
    [ -z "$want" ] || dpkg --compare-versions "$have" ge "$want" ||
      fail "runtime package declares $name (>= $have) but the libraries need $need"
  done
  for name in libsodium23 libstdc++6; do
    grep -q "$name" <<<"$declared" || fail "runtime package must depend on $name"
  done

  # The unpacked tree is a usable package tree: the find_package consumer and the pkg-config
  # consumer build against it and run.
  ctest --build-and-test checks/consumers/find-package "$scratch/find-package" \
    --build-generator Ninja \
    --build-options "-DCMAKE_PREFIX_PATH=$root/usr" "-DQUILLNOTE_EXPECTED_PREFIX=$root/usr" \
      "-DQUILLNOTE_EXPECTED_VERSION=$version" \
    --test-command ctest --output-on-failure
  # The package's symbols file (not its shlibs, which name this version) answers for a program
  # built against it.
  mkdir -p "$scratch/needs/debian/$runtime_name/DEBIAN"
  cp "$scratch/control/symbols" "$scratch/needs/debian/$runtime_name/DEBIAN/symbols"
  printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' >"$scratch/needs/debian/control"
  needs=$(cd "$scratch/needs" && dpkg-shlibdeps -O "-l$libdir" "$scratch/find-package/consumer" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p' | tr ',' '\n' | sed -n "s/^ *\($runtime_name .*\)/\1/p")
  echo "packages: the find_package consumer needs $needs"
  [ "$needs" = "$runtime_name (>= 1.0.0)" ] ||
    fail "a program that uses only 1.0.0's functions needs '$needs', not '$runtime_name (>= 1.0.0)'"
  checks/consumers/pkg-config/build-and-run.sh "$libdir/pkgconfig" "$scratch/pkg-config"
  checks/consumers/meson/build-and-run.sh "$libdir/pkgconfig" "$scratch/meson"
  echo "packages: $(basename "$runtime"), $(basename "$dev") and $(basename "$doc") passed"
}

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(format-tidy docs packages)
for part in "${parts[@]}"; do
  case $part in
    format-tidy | docs | packages) ;;
    *) echo "60-adoption: no part $part (format-tidy, docs, packages)" >&2; exit 2 ;;
  esac
  echo "--- $part"
  start=$(date +%s)
  # Each part in a subshell of its own, so its traps and scratch folders end with it.
  ("$part")
  echo "--- $part passed in $(($(date +%s) - start))s"
done
