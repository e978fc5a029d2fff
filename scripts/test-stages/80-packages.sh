# Debian packages: builds the three with CPack from the package preset, checks their fields,
# contents and run-time dependencies, then unpacks the libraries' two with dpkg-deb -x into a
# scratch folder (no installation) and builds and runs the find_package, pkg-config and Meson
# consumers against it.
set -euo pipefail
scripts/install-deps.sh adoption

cmake --preset package >/dev/null
cmake --build --preset package -j "${QUILLNOTE_JOBS:-$(nproc)}"
rm -rf build/package/packages
cpack --preset package >/dev/null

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
  "./usr/share/doc/$runtime_name/copyright" | sort)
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
ctest --build-and-test tests/consumers/find-package "$scratch/find-package" \
  --build-generator Ninja \
  --build-options "-DCMAKE_PREFIX_PATH=$root/usr" "-DQUILLNOTE_EXPECTED_PREFIX=$root/usr" \
    "-DQUILLNOTE_EXPECTED_VERSION=$version" \
  --test-command ctest --output-on-failure
tests/consumers/pkg-config/build-and-run.sh "$libdir/pkgconfig" "$scratch/pkg-config"
tests/consumers/meson/build-and-run.sh "$libdir/pkgconfig" "$scratch/meson"
echo "packages: $(basename "$runtime"), $(basename "$dev") and $(basename "$doc") passed"
