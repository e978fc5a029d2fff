# Adoption checks: what a user or packager meets before the code. Each part may run alone:
#   bash scripts/test-stages/60-adoption.sh [format-tidy] [docs] [packages]   (default: all)
#   format-tidy  clang-format 14 on every tracked C++ file, then clang-tidy 14 (.clang-tidy) on
#                the libraries' sources with the clang preset's compile_commands.json (build/tidy)
#   docs         the API reference builds with no Doxygen warning, the gate rejects an
#                undocumented member; search, quick start, examples, groups, an example on every
#                class page, each member on one page, and no private code in it
#   packages     debian/ built with dpkg-buildpackage into build/debian (its unit tests run in the
#                build, dh_auto_test): lintian on the .changes, the hardening flags (blhc, and
#                hardening-check on the libraries), contents, the ldconfig triggers, the symbols
#                files (also at i386's word size where a 32-bit g++ and libsodium are installed),
#                the -dbgsym packages, and the autopkgtest (debian/tests: the find_package,
#                pkg-config and Meson consumers) against the installed packages with autopkgtest's
#                null runner as root, else the same tests against the unpacked packages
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
  sources=$(git ls-files -- 'src/*.cpp' 'identifier/src/*.cpp' 'cloudevents/src/*.cpp' ':!:*_test.cpp')
  [ -n "$sources" ] || { echo "tidy: no library sources found" >&2; exit 1; }
  # One file per process, in parallel; any finding is an error (WarningsAsErrors in .clang-tidy).
  # The private headers are this tree's src/ folders, named from the root: .clang-tidy's own
  # filter would also take in every header of a tree checked out below a folder called src.
  mkdir -p build && rm -f build/tidy.log
  if printf '%s\n' $sources |
    xargs -r -P "${QUILLNOTE_JOBS:-$(nproc)}" -n 1 clang-tidy-14 -p build/tidy --quiet \
      --header-filter="^$PWD/(identifier/|cloudevents/)?src/" >build/tidy.log 2>&1; then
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
  fail() { echo "packages: $*" >&2; exit 1; }
  field() { dpkg-deb -f "$1" "$2"; }
  version=$(sed -n 's/^#define QUILLNOTE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    include/quillnote/version.h | paste -sd.)
  # The packages' version is debian/changelog's: its top entry must be the header's version.
  changelog=$(dpkg-parsechangelog -S Version)
  [ "$changelog" = "$version" ] || fail "debian/changelog's top entry is $changelog but" \
    "include/quillnote/version.h is $version: add an entry for $version (dch -v $version)"
  major=${version%%.*}
  arch=$(dpkg --print-architecture)
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  message=libquillnote$major
  identifier=libquillnote-identifier$major
  cloudevents=libquillnote-cloudevents$major

  # Built from a copy of the files git knows (tracked or new, not ignored; as they are in the
  # working tree), so that the tree is left as it was; dpkg-buildpackage writes the packages
  # beside the copy, in build/debian.
  out=build/debian
  source=$out/quillnote-$version
  rm -rf "$out"
  copy-tree() {
    mkdir -p "$1"
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
      tar --null -T - -cf - | tar -x -C "$1"
  }
  copy-tree "$source"
  (cd "$source" && DEB_BUILD_OPTIONS="parallel=${QUILLNOTE_JOBS:-$(nproc)}" \
    dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 ||
    { tail -n 40 "$out/build.log" >&2; fail "dpkg-buildpackage failed; the log is $out/build.log"; }
  changes=$out/quillnote_${version}_$arch.changes
  runtime=$out/${message}_${version}_$arch.deb
  runtime_identifier=$out/${identifier}_${version}_$arch.deb
  runtime_cloudevents=$out/${cloudevents}_${version}_$arch.deb
  dev=$out/libquillnote-dev_${version}_$arch.deb
  doc=$out/libquillnote-doc_${version}_all.deb
  for deb in "$changes" "$runtime" "$runtime_identifier" "$runtime_cloudevents" "$dev" "$doc" \
    "$out/$message-dbgsym_${version}_$arch.deb" "$out/$identifier-dbgsym_${version}_$arch.deb" \
    "$out/$cloudevents-dbgsym_${version}_$arch.deb"; do
    [ -f "$deb" ] || { ls "$out" >&2; fail "$deb was not built"; }
  done

  # Debian's policy checker on everything the build made: no error and no warning.
  lintian --tag-display-limit 0 "$changes" >"$out/lintian" 2>&1 || true
  grep -v -e '^running with root privileges' "$out/lintian" | sed 's/^/packages: lintian: /' || true
  ! grep -q '^E: ' "$out/lintian" || fail "lintian reports errors (above)"
  ! grep -q '^W: ' "$out/lintian" || fail "lintian warns (above)"
  echo "packages: lintian: no error, no warning"

  # Debian's hardening flags reach every compile and link command of the build (blhc reads the
  # log; bind-now included), and the packaged libraries show them: BIND_NOW and the stack
  # protector's check.
  blhc --all --debian "$out/build.log" || fail "hardening flags are missing (above)"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  root=$scratch/root
  mkdir -p "$scratch/control"
  for deb in "$runtime" "$runtime_identifier" "$runtime_cloudevents" "$dev"; do dpkg-deb -x "$deb" "$root"; done
  libdir=$root/usr/lib/$multiarch
  for library in "$libdir"/libquillnote.so."$version" "$libdir"/libquillnote-identifier.so."$version" \
    "$libdir"/libquillnote-cloudevents.so."$version"; do
    readelf -dW "$library" | grep -q '(FLAGS).*BIND_NOW' || fail "$(basename "$library") is not bound now"
    nm -D --undefined-only "$library" | grep -qw __stack_chk_fail ||
      fail "$(basename "$library") has no stack protector"
  done
  # Debian's own check of the built libraries, every line of it (control-flow protection too).
  for library in "$libdir"/libquillnote.so."$version" "$libdir"/libquillnote-identifier.so."$version"; do
    hardening-check "$library" || fail "hardening-check fails $(basename "$library") (above)"
  done
  echo "packages: hardening: the build log has every flag (blhc), the libraries bind now and" \
    "check their stacks, hardening-check passes them whole"
  grep -q -e '--output-on-failure' "$out/build.log" && grep -q -E '100% tests passed, 0 tests failed' "$out/build.log" ||
    fail "the package build ran no unit tests (dh_auto_test)"

  # Each library in a package of its own, with the ldconfig trigger and no maintainer scripts,
  # its symbols file, the run-time dependencies dpkg-shlibdeps derived, and a -dbgsym package
  # holding its debug information under its build ID.
  for package in "$message:libquillnote" "$identifier:libquillnote-identifier" \
    "$cloudevents:libquillnote-cloudevents"; do
    name=${package%%:*}
    lib=${package#*:}
    deb=$out/${name}_${version}_$arch.deb
    files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
    expected=$(printf '%s\n' "./usr/lib/$multiarch/$lib.so.$major" "./usr/lib/$multiarch/$lib.so.$version" \
      "./usr/share/doc/$name/changelog.gz" "./usr/share/doc/$name/copyright" | sort)
    [ "$files" = "$expected" ] || fail "$name holds
  $files
  instead of
  $expected"
    dpkg-deb -e "$deb" "$scratch/control/$name"
    grep -qx 'activate-noawait ldconfig' "$scratch/control/$name/triggers" || fail "$name has no ldconfig trigger"
    for script in preinst postinst prerm postrm; do
      [ ! -e "$scratch/control/$name/$script" ] || fail "$name has a $script script"
    done
    grep -q "^$lib.so.$major $name #MINVER#" "$scratch/control/$name/symbols" ||
      fail "$name has no symbols file for $lib.so.$major"
    echo "packages: $name depends on $(field "$deb" Depends)"
    id=$(readelf -nW "$libdir/$lib.so.$version" | sed -n 's/.*Build ID: *//p')
    dbgsym=$out/$name-dbgsym_${version}_$arch.deb
    dpkg-deb -x "$dbgsym" "$scratch/dbgsym"
    debug=$scratch/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [ -n "$id" ] && [ -f "$debug" ] || fail "$(basename "$dbgsym") has no debug file for build ID $id"
    readelf -SW "$debug" | grep -q '\.debug_info' || fail "$(basename "$dbgsym") holds no debug information"
  done
  for need in "$message:libstdc++6" "$message:$identifier" "$identifier:libsodium23" "$identifier:libstdc++6" \
    "$cloudevents:$message" "$cloudevents:libstdc++6"; do
    field "$out/${need%%:*}_${version}_$arch.deb" Depends | grep -q "${need#*:} (" ||
      fail "${need%%:*} does not depend on ${need#*:}"
  done
  field "$dev" Depends | grep -qxF "$message (= $version), $identifier (= $version), $cloudevents (= $version), libboost-dev (>= 1.74)" ||
    fail "libquillnote-dev must depend on the three library packages of its own version and on libboost-dev"

  # The dev package has the headers, the links, the CMake package and the pkg-config files.
  dev_files=$(dpkg-deb -c "$dev" | awk '{print $6}')
  for header in $(git ls-files -- 'include/quillnote/*.h' 'identifier/include/quillnote/*.h' \
    'cloudevents/include/quillnote/*.h'); do
    grep -qxF "./usr/include/quillnote/$(basename "$header")" <<<"$dev_files" ||
      fail "dev package lacks the header $(basename "$header")"
  done
  for file in libquillnote.so libquillnote-identifier.so libquillnote-cloudevents.so \
    cmake/Quillnote/QuillnoteConfig.cmake \
    cmake/Quillnote/QuillnoteConfigVersion.cmake cmake/Quillnote/QuillnoteTargets.cmake \
    pkgconfig/quillnote.pc pkgconfig/quillnote-identifier.pc pkgconfig/quillnote-cloudevents.pc; do
    grep -qxF "./usr/lib/$multiarch/$file" <<<"$dev_files" || fail "dev package lacks $file"
  done
  ! grep -q '\.so\.' <<<"$dev_files" || fail "dev package holds versioned libraries"
  ! grep -q '\.html$' <<<"$dev_files" || fail "the reference is in the dev package"
  scripts/check-symbols-i386.sh || [ $? -eq 77 ] || fail "the symbols files do not hold for i386 (above)"

  # The doc package: the reference as the build made it (search, groups, examples, every class
  # page), its copyright, and nothing outside its own documentation folder.
  doc_files=$(dpkg-deb -c "$doc" | awk '{print $6}' | grep -v '/$')
  docdir=./usr/share/doc/libquillnote-doc
  ! grep -vq "^$docdir/" <<<"$doc_files" || fail "the doc package holds files outside $docdir:
  $(grep -v "^$docdir/" <<<"$doc_files")"
  for file in copyright html/index.html html/search/search.js html/search/searchdata.js \
    html/classUUId.html html/classCommonMessageProperties.html html/classQuillnote.html \
    html/classNullMessage.html html/classISerializable.html html/group__identifier.html \
    html/group__record.html html/group__message.html html/group__helpers.html html/examples.html \
    html/quillnote_example_8cpp-example.html USAGE.md.gz DESIGN.md.gz WIRE.md.gz; do
    grep -qxF "$docdir/$file" <<<"$doc_files" || fail "doc package lacks $file"
  done
  packaged_html=$(sed -n "s|^$docdir/html/||p" <<<"$doc_files" | sort)
  built_html=$(cd "$source/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)/docs/html" &&
    find . -type f | sed 's|^\./||' | sort)
  [ "$packaged_html" = "$built_html" ] || fail "the doc package's HTML differs from the reference built"

  # The unpacked tree is a usable package tree: the find_package consumer builds against it
  # and runs (debian/tests/consumer, which the autopkgtest below runs against /usr).
  QUILLNOTE_PREFIX=$root/usr AUTOPKGTEST_TMP=$scratch debian/tests/consumer find-package
  # What a program built against the packages needs is the oldest release with every symbol it
  # uses (the symbols files); the find_package consumer uses only what 1.0.0 had.
  for name in "$message" "$identifier"; do
    mkdir -p "$scratch/needs/debian/$name/DEBIAN"
    cp "$scratch/control/$name/symbols" "$scratch/needs/debian/$name/DEBIAN/symbols"
  done
  printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' >"$scratch/needs/debian/control"
  needs=$(cd "$scratch/needs" && dpkg-shlibdeps -O "-l$libdir" "$scratch/find-package/consumer" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
  echo "packages: the find_package consumer needs $needs"
  needs=$(tr ',' '\n' <<<"$needs" | sed -n "s/^ *\($message .*\)/\1/p")
  [ "$needs" = "$message (>= 1.0.0)" ] ||
    fail "a program that uses only 1.0.0's functions needs '$needs', not '$message (>= 1.0.0)'"
  # The autopkgtest: autopkgtest's null runner installs the packages on this machine (root only)
  # and runs debian/tests/control from a clean copy of the tree; the packages are purged after,
  # unless they were installed before. Elsewhere the same tests run against the unpacked tree.
  if [ "$(id -u)" = 0 ] && command -v autopkgtest >/dev/null; then
    copy-tree "$out/tests-source"
    installed_before=$(dpkg-query -W -f '${db:Status-Abbrev}' libquillnote-dev 2>/dev/null || true)
    status=0
    autopkgtest --no-built-binaries --output-dir "$out/autopkgtest" "$runtime" "$runtime_identifier" "$runtime_cloudevents" \
      "$dev" "$out/tests-source" -- null >"$out/autopkgtest.log" 2>&1 || status=$?
    [[ $installed_before == ii* ]] ||
      dpkg --purge libquillnote-dev "$cloudevents" "$message" "$identifier" >/dev/null 2>&1 || true
    # Exit status 8 is "no tests", 2 "a test was skipped": both fail here, as any other.
    [ "$status" -eq 0 ] || { tail -n 40 "$out/autopkgtest.log" >&2; fail "autopkgtest exited $status; the log is $out/autopkgtest.log"; }
    sed -n 's/^\(command[0-9]*\) *\(PASS\|FAIL\|SKIP\).*/packages: autopkgtest: \1 \2/p' "$out/autopkgtest/summary"
  else
    echo "packages: autopkgtest needs root (its null runner installs the packages); the same tests" \
      "against the unpacked packages instead"
    for consumer in pkg-config meson; do
      QUILLNOTE_PREFIX=$root/usr AUTOPKGTEST_TMP=$scratch debian/tests/consumer "$consumer"
    done
  fi
  echo "packages: $(cd "$out" && ls ./*.deb | sed 's|^\./||' | paste -sd' ') passed"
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
