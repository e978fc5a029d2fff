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
# shellcheck source-path=SCRIPTDIR source=../test_servers.sh
. "$here/../test_servers.sh"
# shellcheck disable=SC2317  # run by the EXIT trap
stop() {
  stop_pids "$gateway_pid"
  rm -rf "$scratch"
}
trap stop EXIT

# A port is free when the gateway binds it: try random ones until one is.
for _ in $(seq 1 20); do
  port=$((20000 + RANDOM % 40000))
  "$gateway" "$port" >"$scratch/gateway.log" 2>&1 &
  gateway_pid=$!
  wait_for 'ready' "$scratch/gateway.log" "$gateway_pid" && break
  stop_pids "$gateway_pid"
  gateway_pid=''
done
[ -n "$gateway_pid" ] || { echo "gateway_test: the gateway did not start" >&2; cat "$scratch/gateway.log" >&2; exit 1; }

status=0
"$node" "$here/gateway_client.js" "$port" "$round_trips" >"$scratch/client.log" || status=$?
cat "$scratch/client.log"
stop_cleanly "gateway_test: the gateway" "$gateway_pid" "$scratch/gateway.log" || exit 1
gateway_pid=''
# The split of a round trip: the handler's mean (the gateway's own figure, over every request,
# the hostile ones included) against the client's mean round trip (the SDK's encoding, Node's
# HTTP client and cpp-httplib's parsing make up the rest).
handler=$(sed -n 's/.* \([0-9]*\) ns in the handler per request/\1/p' "$scratch/gateway.log")
trip=$(sed -n 's/.*, \([0-9]*\) ns per round trip/\1/p' "$scratch/client.log")
if [ -n "$handler" ] && [ -n "$trip" ] && [ "$trip" -gt 0 ]; then
  awk -v h="$handler" -v t="$trip" 'BEGIN { printf "gateway_test: a round trip %.3f ms, the handler (Quillnote and the service) %.3f ms of it, %.1f%%\n", t / 1e6, h / 1e6, 100 * h / t }'
fi
exit "$status"
