# The API reference: the docs preset runs Doxygen over the public headers, where any warning (an
# undocumented public item, a broken command) is an error. Then checks that the gate works on a
# header with an undocumented member, and that the reference shows the public classes and none of
# the libraries' private code.
set -euo pipefail
scripts/install-deps.sh adoption

cmake --preset docs >/dev/null
cmake --build --preset docs
html=build/docs/docs/html
for page in index classUUId classCommonMessageProperties classQuillnote classNullMessage \
  classISerializable namespacequillnote; do
  [ -f "$html/$page.html" ] || { echo "docs: $page.html is missing" >&2; exit 1; }
done
if grep -rlE 'generateIdentifier|KeyState|allBytesAllowed' "$html" >/dev/null; then
  echo "docs: private code leaked into the reference" >&2
  exit 1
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
