# TSan with g++: the whole suite, the thread tests included, must be silent (halt_on_error), and
# tsan_sees_races, which runs the disabled racy control test, must see TSan report it.
exec bash scripts/run-sanitized.sh tsan-gcc
