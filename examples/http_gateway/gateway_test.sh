#!/usr/bin/env bash
# The HTTP gateway's test: starts it on a free loopback port, runs the SDK client
# (gateway_client.js: round trips, the hostile table, trickling clients), then stops it with
# SIGTERM, which must end it cleanly. The gateway is stopped by its process id on every way out.
#   bash gateway_test.sh GATEWAY NODE ROUND_TRIPS
set -euo pipefail
gateway=$1 node=$2 round_trips=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillnote-gateway.XXXXXX")
gateway_pid=''
stop() {
  [ -z "$gateway_pid" ] || { kill "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true; }
  rm -rf "$scratch"
}
trap stop EXIT

# A port is free when the gateway binds it: try random ones until one is.
for attempt in $(seq 1 20); do
  port=$((20000 + RANDOM % 40000))
  "$gateway" "$port" >"$scratch/gateway.log" 2>&1 &
  gateway_pid=$!
  for _ in $(seq 1 200); do
    grep -q 'ready' "$scratch/gateway.log" 2>/dev/null && break
    kill -0 "$gateway_pid" 2>/dev/null || break
    sleep 0.01
  done
  grep -q 'ready' "$scratch/gateway.log" && break
  wait "$gateway_pid" 2>/dev/null || true
  gateway_pid=''
done
[ -n "$gateway_pid" ] || { echo "gateway_test: the gateway did not start" >&2; cat "$scratch/gateway.log" >&2; exit 1; }

status=0
"$node" "$here/gateway_client.js" "$port" "$round_trips" >"$scratch/client.log" || status=$?
cat "$scratch/client.log"
kill -0 "$gateway_pid" 2>/dev/null || { echo "gateway_test: the gateway died" >&2; cat "$scratch/gateway.log" >&2; exit 1; }
kill -TERM "$gateway_pid"
gateway_status=0
wait "$gateway_pid" || gateway_status=$?
gateway_pid=''
if [ "$gateway_status" -ne 0 ]; then
  echo "gateway_test: the gateway exited with $gateway_status after SIGTERM" >&2
  cat "$scratch/gateway.log" >&2
  exit 1
fi
# The split of a round trip: the handler's mean (the gateway's own figure, over every request,
# the hostile ones included) against the client's mean round trip (the SDK's encoding, Node's
# HTTP client and cpp-httplib's parsing make up the rest).
handler=$(sed -n 's/.* \([0-9]*\) ns in the handler per request/\1/p' "$scratch/gateway.log")
trip=$(sed -n 's/.*, \([0-9]*\) ns per round trip/\1/p' "$scratch/client.log")
if [ -n "$handler" ] && [ -n "$trip" ] && [ "$trip" -gt 0 ]; then
  awk -v h="$handler" -v t="$trip" 'BEGIN { printf "gateway_test: a round trip %.3f ms, the handler (Quillnote and the service) %.3f ms of it, %.1f%%\n", t / 1e6, h / 1e6, 100 * h / t }'
fi
exit "$status"
