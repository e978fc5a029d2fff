# ASan+UBSan with g++: the whole suite; -fno-sanitize-recover=all makes any finding fail its
# test, and LeakSanitizer is on.
exec bash scripts/run-sanitized.sh asan-gcc
