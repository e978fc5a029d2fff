#!/usr/bin/env bash
# Runs a transport example end to end: starts a broker or server of its own (KIND mosquitto or
# nats-server) on a free loopback port with its own configuration (no persistence, no
# JetStream), starts the worker, runs ROUND_TRIPS round trips and the hostile tables with the
# requester, which checks every answer, then a burst of 2,000 refused and 100,000 valid
# requests, a second client taking the worker's client name (mosquitto: nats-server has no
# sessions to take), and a restart of the broker mid-run, which the worker must serve across,
# every answer arriving once. Then it stops the worker with SIGTERM (it must exit 0), checks
# that the worker refused each request no answer could reach with the requester's reason and
# came back after each lost link, and prints where a round trip's time went. The server, the
# worker and the requester are stopped by their process ids on every way out, failure and
# interruption included. Anything missing is a failure, never a skip.
#   bash round_trip.sh KIND SERVER REQUESTER WORKER ROUND_TRIPS
set -euo pipefail
if [ $# -ne 5 ]; then
  echo "usage: round_trip.sh mosquitto|nats-server SERVER REQUESTER WORKER ROUND_TRIPS" >&2
  exit 2
fi
kind=$1 server=$2 requester=$3 worker=$4 round_trips=$5
case $kind in
  mosquitto) client_name='Paho' ready=' running' ;;
  nats-server) client_name='NATS C' ready='Server is ready' ;;
  *) echo "round_trip: unknown server kind $kind" >&2; exit 2 ;;
esac
for program in "$server" "$requester" "$worker"; do
  [ -x "$program" ] || { echo "round_trip: $program is missing or not executable" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillnote-round-trip.XXXXXX")
broker_pid='' worker_pid='' second_pid='' requester_pid=''
# shellcheck source-path=SCRIPTDIR source=test_servers.sh
. "$(dirname "${BASH_SOURCE[0]}")/test_servers.sh"
stop() {
  stop_pids "$requester_pid" "$second_pid" "$worker_pid" "$broker_pid"
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_on_free_port
if [ -z "$port" ]; then
  echo "round_trip: $kind did not start; its last log:" >&2
  cat "$scratch/broker.log" >&2
  exit 1
fi

"$worker" "$port" "$round_trips" >"$scratch/worker.out" 2>&1 &
worker_pid=$!
if ! wait_for '^worker: ready as ' "$scratch/worker.out" "$worker_pid"; then
  echo "round_trip: the worker did not subscribe:" >&2
  cat "$scratch/worker.out" >&2
  exit 1
fi
worker_id=$(sed -n 's/^worker: ready as //p' "$scratch/worker.out")
# A second worker's name is its own: with one name they would take each other's session, which
# the first one's count of reconnections below would show. It stops at once on SIGTERM.
"$worker" "$port" >"$scratch/second.out" 2>&1 &
second_pid=$!
if ! wait_for '^worker: ready as ' "$scratch/second.out" "$second_pid"; then
  echo "round_trip: a second worker did not subscribe:" >&2
  cat "$scratch/second.out" >&2
  exit 1
fi
second_id=$(sed -n 's/^worker: ready as //p' "$scratch/second.out")
kill -TERM "$second_pid"
if ! wait "$second_pid"; then
  second_pid=''
  echo "round_trip: the second worker failed:" >&2
  cat "$scratch/second.out" >&2
  exit 1
fi
second_pid=''
if [ "$second_id" = "$worker_id" ]; then
  echo "round_trip: two workers have the same client name, $worker_id" >&2
  exit 1
fi
options=(--burst --restart)
[ "$kind" != mosquitto ] || options+=(--take-over "$worker_id")

# The server's CPU time (ns) from the scheduler's own count, summed over its threads (mosquitto
# runs on one, nats-server on several); empty where the kernel keeps no such count.
broker_cpu() {
  local ns total=0 task
  for task in /proc/"$broker_pid"/task/*; do
    { read -r ns _ <"$task/schedstat"; } 2>/dev/null || return 0
    total=$((total + ns))
  done
  echo "$total"
}
broker_before=$(broker_cpu)
broker_after=''
# In the background, so that a signal to this script is handled at once, not after the requester.
started=$(date +%s%N)
"$requester" "$port" "$round_trips" "${options[@]}" >"$scratch/requester.out" 2>&1 &
requester_pid=$!
# The server's CPU time is taken when the timed round trips are done; the server is restarted,
# on the same port, when the requester asks for it.
restarted=''
while kill -0 "$requester_pid" 2>/dev/null; do
  if [ -z "$broker_after" ] && grep -q '^requester: timed round trips done' "$scratch/requester.out"; then
    broker_after=$(broker_cpu)
    [ -n "$broker_after" ] || broker_after=none
  fi
  if [ -z "$restarted" ] && grep -q '^requester: restart the broker' "$scratch/requester.out"; then
    restarted=yes
    kill "$broker_pid" 2>/dev/null || true
    wait "$broker_pid" 2>/dev/null || true
    cat "$scratch/broker.log" >>"$scratch/broker.before-restart.log"
    start_server "$port"
    if ! wait_for "$ready" "$scratch/broker.log" "$broker_pid"; then
      echo "round_trip: $kind did not start again on port $port:" >&2
      cat "$scratch/broker.log" >&2
      exit 1
    fi
  fi
  sleep 0.01
done
if ! wait "$requester_pid"; then
  requester_pid=''
  cat "$scratch/requester.out" >&2
  echo "round_trip: the requester failed; the worker said:" >&2
  cat "$scratch/worker.out" >&2
  echo "round_trip: the broker said:" >&2
  cat "$scratch/broker.log" >&2
  exit 1
fi
requester_pid=''
[ "$broker_after" != none ] || broker_after=''
# A worker serves until it is told to stop: SIGTERM, and it must leave cleanly.
kill -TERM "$worker_pid"
if ! wait "$worker_pid"; then
  worker_pid=''
  echo "round_trip: the worker failed:" >&2
  cat "$scratch/worker.out" >&2
  exit 1
fi
worker_pid=''
# The worker's lines but for its refusals (the burst's alone are 2,000), counted by reason.
cat "$scratch/requester.out"
grep -v '^worker: refused: ' "$scratch/worker.out" || true
grep '^worker: refused: ' "$scratch/worker.out" | sort | uniq -c | sort -rn | sed 's/^/  /'
echo "round_trip: the requester ran $((($(date +%s%N) - started) / 1000000)) ms"

# The worker came back after each lost link, and lost none but these: the session taken
# (mosquitto) and the restart.
reconnections=$(sed -n 's/^worker: stopped after .* \([0-9]*\) reconnections$/\1/p' "$scratch/worker.out")
due=1
[ "$kind" != mosquitto ] || due=2
if [ "$reconnections" != "$due" ]; then
  echo "round_trip: the worker reconnected ${reconnections:-no} times, not $due" >&2
  exit 1
fi
# mosquitto 2.0 closes the link of a client whose name another takes without an MQTT 5
# DISCONNECT (a broker that sends one has its reason in the worker's log): its own log shows it.
if [ "$kind" = mosquitto ] &&
  ! grep -q "Client $worker_id already connected, closing old connection" \
    "$scratch/broker.before-restart.log"; then
  echo "round_trip: the broker never closed the worker's link for another client of its name" >&2
  exit 1
fi

# Each request that no answer could reach was refused by the worker, with the reason the
# requester expects, as often as the requester sent one.
expected=$(sed -n 's/^requester: unanswerable: //p' "$scratch/requester.out" | sort | uniq -c)
if [ -z "$expected" ]; then
  echo "round_trip: the requester sent no request that no answer can reach" >&2
  exit 1
fi
while read -r count reason; do
  seen=$(grep -cxF "worker: refused: $reason" "$scratch/worker.out" || true)
  if [ "$seen" -ne "$count" ]; then
    echo "round_trip: the worker refused \"$reason\" $seen times, not $count" >&2
    exit 1
  fi
done <<<"$expected"

# The split of one round trip (means over the run), from the two programs' own figures.
broker_ns=''
[ -z "$broker_before" ] || [ -z "$broker_after" ] || broker_ns=$((broker_after - broker_before))
awk -v broker_ns="$broker_ns" -v client_name="$client_name" -v kind="$kind" '
  function field(line, name,   i, n, parts) {
    n = split(line, parts, " ")
    for (i = 1; i < n; i++) if (parts[i] == name) return parts[i + 1]
    return 0
  }
  /^requester: round_trips/ { r = $0 }
  /^worker: answered/ { w = $0 }
  END {
    n = field(r, "round_trips")
    if (n == 0 || w == "") { print "round_trip: no figures" > "/dev/stderr"; exit 1 }
    us = 1000 * n
    wall = field(r, "wall_ns") / us
    q = (field(r, "quillnote_ns") + field(w, "quillnote_ns")) / us
    mapping = (field(r, "mapping_ns") + field(w, "mapping_ns")) / us
    checks = (field(r, "check_ns") + field(w, "check_ns")) / us
    client = (field(r, "cpu_ns") + field(w, "cpu_ns")) / us - q - mapping - checks
    broker = broker_ns / us  # 0 where unknown: the broker is then part of the rest
    printf "%d round trips, %.1f us each (mean; median %.1f us):\n", n, wall, field(r, "median_ns") / 1000
    line = "  %-24s%7.2f us (%4.1f%%)\n"
    printf line, "Quillnote calls", q, 100 * q / wall
    printf line, "fields into " client_name, mapping, 100 * mapping / wall
    printf line, "example checks", checks, 100 * checks / wall
    printf line, "clients (" client_name " CPU)", client, 100 * client / wall
    if (broker_ns == "") printf "  %-24s unknown: no /proc/PID/task/*/schedstat\n", "server (" kind " CPU)"
    else printf line, "server (" kind " CPU)", broker, 100 * broker / wall
    rest = wall - q - mapping - checks - client - broker
    if (rest >= 0) printf line, "rest (wake-ups, waits)", rest, 100 * rest / wall
    else printf "  %-24s unknown: the CPU times add up to more than the wall time (threads ran at once)\n", "rest (wake-ups, waits)"
  }' "$scratch/requester.out" "$scratch/worker.out"
