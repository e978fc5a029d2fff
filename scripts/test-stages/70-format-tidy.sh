# Formatting of every tracked C++ file (clang-format 14, .clang-format at the root), then
# clang-tidy 14 (.clang-tidy) on the libraries' own sources with the clang build's
# compile_commands.json. Any difference or finding fails the stage.
set -euo pipefail
scripts/install-deps.sh adoption

git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "format check needs a git checkout to know the tracked files" >&2; exit 1; }
git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp' |
  xargs -0 -r clang-format-14 --dry-run --Werror
echo "format: $(git ls-files -- '*.cpp' '*.cc' '*.h' '*.hpp' | wc -l) tracked files clean"

cmake --preset clang >/dev/null
sources=$(git ls-files -- 'src/*.cpp' 'identifier/src/*.cpp')
[ -n "$sources" ] || { echo "tidy: no library sources found" >&2; exit 1; }
# One file per process, in parallel; any finding is an error (WarningsAsErrors in .clang-tidy).
mkdir -p build && rm -f build/tidy.log
if printf '%s\n' $sources |
  xargs -r -P "${QUILLNOTE_JOBS:-$(nproc)}" -n 1 clang-tidy-14 -p build/clang --quiet >build/tidy.log 2>&1; then
  status=0
else
  status=$?
fi
grep -v -E '^[0-9]+ warnings? generated\.$' build/tidy.log || true
[ "$status" -eq 0 ] || { echo "tidy: findings above" >&2; exit 1; }
echo "tidy: $(printf '%s\n' $sources | wc -l) library sources clean"
