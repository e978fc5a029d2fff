# TSan with clang++ (static runtime): as 32-tsan-gcc.
exec bash scripts/run-sanitized.sh tsan-clang
