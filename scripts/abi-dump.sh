#!/usr/bin/env bash
# Prints the symbols one shared library exports, demangled, one "kind name" line each (kind as
# nm prints it: T code, V/W weak, D/B/R data), sorted and without repeats (a constructor's
# complete and base variants demangle alike), so that a change shows as plain lines in a diff.
# Boost's own symbols that templates instantiate in the library (the type information of
# boost::detail::sp_counted_base, say) are Boost's interface, not ours, and are left out.
#   scripts/abi-dump.sh LIBRARY
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 LIBRARY" >&2; exit 2; }
nm --dynamic --defined-only --demangle "$1" |
  sed -E 's/^[0-9a-f]* //' |
  grep -v -E '^[A-Za-z] (typeinfo (name )?for |vtable for |VTT for )?boost::' |
  LC_ALL=C sort -u
