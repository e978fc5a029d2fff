# shellcheck shell=bash disable=SC2154  # scratch, kind, server and ready are the caller's
# What the transport tests' scripts share (sourced by round_trip.sh, mqtt_bridge/events_test.sh and
# http_gateway/gateway_test.sh):
# a broker or server of the test's own on a free loopback port, waiting for a process's line, and
# stopping processes by their ids. The caller sets `scratch` (its folder), `kind` (mosquitto or
# nats-server), `server` (the program) and `ready` (the line the server logs once it listens).

# Stops each process id given (empty ones skipped) and waits for it.
stop_pids() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# Stops service `pid` (named `name` in messages) with SIGTERM, which must end it with status 0;
# otherwise prints `log` and fails. The process must still live when this is called.
stop_cleanly() {
  local name=$1 pid=$2 log=$3 status=0
  kill -0 "$pid" 2>/dev/null || { echo "$name died" >&2; cat "$log" >&2; return 1; }
  kill -TERM "$pid"
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$name exited with $status after SIGTERM" >&2
    cat "$log" >&2
    return 1
  fi
}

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

# Writes the server's configuration for port $1 and starts it (no persistence, no JetStream); its
# log is broker.log, its process id broker_pid.
start_server() {
  : >"$scratch/broker.log"
  if [ "$kind" = mosquitto ]; then
    cat >"$scratch/server.conf" <<CONF
listener $1 127.0.0.1
allow_anonymous true
persistence false
log_dest stderr
log_type error
log_type warning
log_type notice
log_type information
CONF
    # Started as root, mosquitto would switch to the user "mosquitto": stay who we are.
    [ "$(id -u)" -ne 0 ] || echo "user root" >>"$scratch/server.conf"
  else
    # Core publish and subscribe is all it takes: no JetStream, no monitoring or cluster port.
    cat >"$scratch/server.conf" <<CONF
host: 127.0.0.1
port: $1
jetstream: disabled
CONF
  fi
  "$server" -c "$scratch/server.conf" >"$scratch/broker.log" 2>&1 &
  broker_pid=$!
}

# Starts the server on a free port and sets `port`, or leaves it empty when ten tries failed. A
# port is free when the server binds it: try random ones until one is, so no other program can
# take the port between a check and the bind.
start_on_free_port() {
  local candidate
  port=''
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    candidate=$((20000 + RANDOM % 30000))
    start_server "$candidate"
    if wait_for "$ready" "$scratch/broker.log" "$broker_pid"; then
      # shellcheck disable=SC2034  # the caller's
      port=$candidate
      return 0
    fi
    stop_pids "$broker_pid"
    broker_pid=''
  done
}
