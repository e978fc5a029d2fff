#!/usr/bin/env bash
# Installs the Debian packages named in scripts/deps/<set>.txt (default: build) that are missing.
# Uses apt-get directly as root and through sudo otherwise; does nothing when all are present.
#   scripts/install-deps.sh [set ...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(build)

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
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
