#!/usr/bin/env bash
# The worker's CloudEvents mode, tested with the official SDK: starts a mosquitto of its own on a
# free loopback port (no persistence), the worker with --cloudevents, and the SDK client
# (events_client.js: round trips, the hostile rows); then checks that the worker refused each
# request no answer could reach with the client's reason, stops it with SIGTERM, which must end
# it cleanly, and prints where a round trip's time went. The broker and the worker are stopped by
# their process ids on every way out.
#   bash events_test.sh MOSQUITTO WORKER NODE ROUND_TRIPS
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: events_test.sh MOSQUITTO WORKER NODE ROUND_TRIPS" >&2
  exit 2
fi
server=$1 worker=$2 node=$3 round_trips=$4 kind=mosquitto ready=' running'
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillnote-mqtt-events.XXXXXX")
broker_pid='' worker_pid=''
# shellcheck source-path=SCRIPTDIR source=../test_servers.sh
. "$here/../test_servers.sh"
stop() {
  stop_pids "$worker_pid" "$broker_pid"
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_on_free_port
[ -n "$port" ] || { echo "events_test: mosquitto did not start:" >&2; cat "$scratch/broker.log" >&2; exit 1; }

"$worker" --cloudevents "$port" "$round_trips" >"$scratch/worker.out" 2>"$scratch/worker.err" &
worker_pid=$!
if ! wait_for '^worker: ready as .*(CloudEvents)' "$scratch/worker.out" "$worker_pid"; then
  echo "events_test: the worker did not subscribe:" >&2
  cat "$scratch/worker.out" "$scratch/worker.err" >&2
  exit 1
fi

status=0
"$node" "$here/events_client.js" "$port" "$round_trips" >"$scratch/client.log" || status=$?
cat "$scratch/client.log"
stop_cleanly "events_test: the worker" "$worker_pid" "$scratch/worker.err" || exit 1
worker_pid=''
cat "$scratch/worker.out"
[ "$status" -eq 0 ] || { echo "events_test: the worker's log:" >&2; tail -20 "$scratch/worker.err" >&2; exit "$status"; }

# Each request no answer could reach is refused in the worker's log with the client's reason.
while IFS= read -r reason; do
  grep -qxF "worker: refused: $reason" "$scratch/worker.err" || {
    echo "events_test: the worker's log does not refuse \"$reason\"" >&2
    exit 1
  }
done < <(sed -n 's/^events client: unanswerable: //p' "$scratch/client.log")
grep -q 'events client: unanswerable: ' "$scratch/client.log" || { echo "events_test: no unanswerable rows ran" >&2; exit 1; }

# The split of a round trip: the worker's own time over the timed requests (reading, the strict
# check, replyTo, checkReply, writing the reply) against the client's mean round trip (the SDK,
# the npm client, Node and the broker make up the rest).
worker_ns=$(sed -n 's/^worker: answered \([0-9]*\) quillnote_ns \([0-9]*\) mapping_ns \([0-9]*\) check_ns \([0-9]*\).*/\1 \2 \3 \4/p' "$scratch/worker.out")
trip=$(sed -n 's/.*, \([0-9]*\) ns per round trip/\1/p' "$scratch/client.log")
if [ -n "$worker_ns" ] && [ -n "$trip" ] && [ "$trip" -gt 0 ]; then
  # shellcheck disable=SC2086
  set -- $worker_ns
  awk -v n="$1" -v q="$2" -v m="$3" -v c="$4" -v t="$trip" 'BEGIN {
    if (n == 0) exit
    w = (q + m + c) / n
    printf "events_test: a round trip %.3f ms, the worker (Quillnote, the CloudEvents mapping) %.3f ms of it, %.1f%%\n", t / 1e6, w / 1e6, 100 * w / t }'
fi
