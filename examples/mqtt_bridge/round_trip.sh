#!/usr/bin/env bash
# Runs the MQTT example end to end: starts a mosquitto of its own on a free loopback port (its
# own configuration, no persistence), starts the worker, runs ROUND_TRIPS round trips with the
# requester, which checks every reply, and prints where a round trip's time went. The broker and
# the worker are stopped by their process ids on every way out, failure and interruption
# included. Anything missing is a failure, never a skip.
#   bash round_trip.sh MOSQUITTO REQUESTER WORKER ROUND_TRIPS
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: round_trip.sh MOSQUITTO REQUESTER WORKER ROUND_TRIPS" >&2
  exit 2
fi
mosquitto=$1 requester=$2 worker=$3 round_trips=$4
for program in "$mosquitto" "$requester" "$worker"; do
  [ -x "$program" ] || { echo "round_trip: $program is missing or not executable" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillnote-mqtt.XXXXXX")
broker_pid='' worker_pid='' requester_pid=''
stop() {
  local pid
  for pid in "$requester_pid" "$worker_pid" "$broker_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to 5 s for a line matching pattern in file while process pid lives.
wait_for() {
  local pattern=$1 file=$2 pid=$3 tries=0
  until grep -q -- "$pattern" "$file" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || return 1
    tries=$((tries + 1))
    [ $tries -le 500 ] || return 1
    sleep 0.01
  done
}

# A port is free when mosquitto binds it: try random ones until one is, so no other program can
# take the port between a check and the bind.
port=''
for _ in 1 2 3 4 5 6 7 8 9 10; do
  candidate=$((20000 + RANDOM % 30000))
  cat >"$scratch/mosquitto.conf" <<EOF
listener $candidate 127.0.0.1
allow_anonymous true
persistence false
log_dest stderr
log_type error
log_type warning
log_type notice
log_type information
EOF
  # Started as root, mosquitto would switch to the user "mosquitto": stay who we are.
  [ "$(id -u)" -ne 0 ] || echo "user root" >>"$scratch/mosquitto.conf"
  : >"$scratch/broker.log"
  "$mosquitto" -c "$scratch/mosquitto.conf" >"$scratch/broker.log" 2>&1 &
  broker_pid=$!
  if wait_for ' running' "$scratch/broker.log" "$broker_pid"; then
    port=$candidate
    break
  fi
  kill "$broker_pid" 2>/dev/null || true
  wait "$broker_pid" 2>/dev/null || true
  broker_pid=''
done
if [ -z "$port" ]; then
  echo "round_trip: mosquitto did not start; its last log:" >&2
  cat "$scratch/broker.log" >&2
  exit 1
fi

"$worker" "$port" "$round_trips" >"$scratch/worker.out" 2>&1 &
worker_pid=$!
if ! wait_for '^worker: ready' "$scratch/worker.out" "$worker_pid"; then
  echo "round_trip: the worker did not subscribe:" >&2
  cat "$scratch/worker.out" >&2
  exit 1
fi

# The broker's CPU time (ns) from the scheduler's own count (mosquitto runs on one thread); empty
# where the kernel keeps no such count.
broker_cpu() {
  local ns
  if { read -r ns _ <"/proc/$broker_pid/schedstat"; } 2>/dev/null; then echo "$ns"; fi
}
broker_before=$(broker_cpu)
# In the background, so that a signal to this script is handled at once, not after the requester.
"$requester" "$port" "$round_trips" >"$scratch/requester.out" 2>&1 &
requester_pid=$!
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
broker_after=$(broker_cpu)
if ! wait "$worker_pid"; then
  worker_pid=''
  echo "round_trip: the worker failed:" >&2
  cat "$scratch/worker.out" >&2
  exit 1
fi
worker_pid=''
cat "$scratch/requester.out" "$scratch/worker.out"

# The split of one round trip (means over the run), from the two programs' own figures.
broker_ns=''
[ -z "$broker_before" ] || [ -z "$broker_after" ] || broker_ns=$((broker_after - broker_before))
awk -v broker_ns="$broker_ns" '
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
    printf "  Quillnote calls       %7.2f us (%4.1f%%)\n", q, 100 * q / wall
    printf "  fields into Paho      %7.2f us (%4.1f%%)\n", mapping, 100 * mapping / wall
    printf "  example checks        %7.2f us (%4.1f%%)\n", checks, 100 * checks / wall
    printf "  clients (Paho CPU)    %7.2f us (%4.1f%%)\n", client, 100 * client / wall
    if (broker_ns == "") print "  broker (mosquitto CPU)    unknown: no /proc/PID/schedstat"
    else printf "  broker (mosquitto CPU)%7.2f us (%4.1f%%)\n", broker, 100 * broker / wall
    rest = wall - q - mapping - checks - client - broker
    printf "  rest (wake-ups, waits)%7.2f us (%4.1f%%)\n", rest, 100 * rest / wall
  }' "$scratch/requester.out" "$scratch/worker.out"
