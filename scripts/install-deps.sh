#!/usr/bin/env bash
# Installs the Debian packages named in scripts/deps/<set>.txt that are missing; with no set,
# every set: what scripts/run-tests.sh needs (it runs this once, before the stages, which
# install nothing). Uses apt-get directly as root and through sudo otherwise; does nothing
# when all are present. With --check it installs nothing and fails, naming them, if any is missing.
#   scripts/install-deps.sh [--check] [set ...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check=0
if [ "${1-}" = --check ]; then check=1; shift; fi
sets=("$@")
if [ ${#sets[@]} -eq 0 ]; then
  for list in "$here"/deps/*.txt; do sets+=("$(basename "$list" .txt)"); done
fi

wanted=()
for set in "${sets[@]}"; do
  list="$here/deps/$set.txt"
  [ -f "$list" ] || { echo "install-deps: no package list $list" >&2; exit 2; }
  while read -r package; do
    package=${package%%#*}
    package=${package//[[:space:]]/}
    [ -n "$package" ] && wanted+=("$package")
  done <"$list"
done

missing=()
for package in "${wanted[@]}"; do
  # One line per architecture the package is known for (a machine with a foreign architecture
  # added lists both): installed for any of them is installed.
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed' ||
    missing+=("$package")
done
# The interop tests run the official CloudEvents SDK on Node.js: Debian's nodejs and npm where
# the machine has no node and npm of its own (a Node.js from elsewhere that bundles npm is kept:
# Debian's npm would replace it).
if [[ " ${sets[*]} " == *" build "* ]] && ! { command -v node && command -v npm; } >/dev/null; then
  missing+=(nodejs npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$check" -eq 1 ]; then
  echo "install-deps: missing ${missing[*]}; run scripts/install-deps.sh ${*:-} first" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
