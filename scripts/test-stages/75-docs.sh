# The API reference: the docs preset runs Doxygen over the public headers and docs/*.dox, where any
# warning (an undocumented public item, a broken command) is an error. Then checks that the gate
# works on a header with an undocumented member, and that the reference has its search, quick
# start, examples and groups, an example on every class page, each member documented on one page
# only, and none of the libraries' private code.
set -euo pipefail
scripts/install-deps.sh adoption

cmake --preset docs >/dev/null
cmake --build --preset docs
html=build/docs/docs/html
fail() { echo "docs: $*" >&2; exit 1; }
classes="classUUId classCommonMessageProperties classQuillnote classNullMessage classISerializable"
for page in index $classes namespacequillnote group__identifier group__record group__message \
  group__helpers examples readme_example_8cpp-example quillnote_example_8cpp-example; do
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
