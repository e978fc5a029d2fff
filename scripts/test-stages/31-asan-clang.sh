# ASan+UBSan with clang++ (shared sanitizer runtime): the whole suite; any finding fails it.
exec bash scripts/run-sanitized.sh asan-clang
