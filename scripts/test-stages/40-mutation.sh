# Mutation testing: every planted fault of tests/mutation/mutants.txt must make the unit
# tests fail (scripts/mutation-test.sh).
set -euo pipefail
scripts/mutation-test.sh
