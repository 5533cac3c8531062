#!/usr/bin/env bash
# Builds the agent and the development servers, then runs the agent on this machine
# against the development gateway and login server on 127.0.0.1, with a settings file
# written for the run: it logs in, holds its base connection and relays one connection
# that a client opens through the gateway's bridge port to a local port (xrdp's 3389
# when something listens there, else the gateway's echo service). It then keeps
# running, showing the gateway's events and the agent's log, until Ctrl-C, and removes
# every process and file of the run. Needs no root and no systemd; nothing leaves
# 127.0.0.1.
#
#   tools/run-agent.sh
#
# BUILD_DIR chooses the build folder (default build), BRIDGE_PORT the bridge's port
# (default 13389).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bridge_port=${BRIDGE_PORT:-13389}
say() { printf '\n== %s\n' "$*"; }
# The agent's log lines, shorter: time, level and what was logged.
log_lines() {
  sed -u -E -e 's/^time:[0-9-]+ ([0-9:.]+) [^\t]*\tlevel:([A-Z]+)\t[^\t]*\t/   agent: \1 \2 /' \
    -e 's/\t(this|thread) : 0x[0-9A-F]+//g' -e 's/\t/  /g'
}

say "building tv_agent and the development tools in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tv_agent tv_agent_pac ql-dev-gateway ql-dev-settings ql-dev-request

run=$(mktemp -d "${TMPDIR:-/tmp}/tv_agent-run.XXXXXX")
pids=()
cleanup() {
  local status=$?
  trap - INT TERM
  if [ "$status" -ne 0 ] && [ "$status" -ne 130 ]; then
    for file in "$run/gateway.log" "$run/agent.out"; do
      [ -s "$file" ] && { echo "--- the end of $(basename "$file"):"; tail -n 20 "$file"; } >&2
    done
  fi
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  # Each program stops on SIGTERM within its own bound; what is left after 30 s is killed.
  for _ in $(seq 300); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
trap 'echo; echo "stopping"; exit 130' INT TERM

# The first line of the file that matches the pattern, waited for up to 60 s while
# the programs of the run live.
wait_for() {
  local file=$1 pattern=$2 line
  for _ in $(seq 600); do
    if line=$(grep -a -m1 -E "$pattern" "$file" 2>/dev/null); then
      printf '%s\n' "$line"
      return 0
    fi
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || { echo "run-agent: a program of the run has ended" >&2; return 1; }
    done
    sleep 0.1
  done
  echo "run-agent: nothing matched '$pattern' in $file within 60 s" >&2
  return 1
}

# A Remote Desktop server on this machine gets the relay; else the gateway's echo service.
if (exec 3<>/dev/tcp/127.0.0.1/3389) 2>/dev/null; then dst=3389; else dst=echo; fi

# An update description that offers this machine's platform a newer version; the
# agent reports it and, as long as it installs nothing, keeps running.
mkdir "$run/updates"
printf '{"tv-agent": {"linux-%s": {"uri": "http://127.0.0.1/tv-agent-99.0.0.0.run", "ver": "99.0.0.0"}}}\n' \
  "$(uname -m)" >"$run/updates/main.json"

say "development gateway, login server and update server on 127.0.0.1"
"$build/tools/ql-dev-gateway" --login --bridge "$bridge_port:$dst" --updates "$run/updates" </dev/null \
  >"$run/gateway.log" 2>&1 &
pids+=($!)
login_uri=$(wait_for "$run/gateway.log" '^login http' | cut -d' ' -f2)
bridge_line=$(wait_for "$run/gateway.log" '^bridge 127')
updates_uri=$(wait_for "$run/gateway.log" '^updates http' | cut -d' ' -f2)
grep -E '^(listening|login|echo|bridge|updates) ' "$run/gateway.log" | sed 's/^/   /'
if [ "$dst" = echo ]; then
  dst_text="the gateway's echo service on port ${bridge_line##* }"
else
  dst_text="the Remote Desktop port 3389"
fi

say "settings file of the run (the password is random and stored encrypted)"
program="$run/agent"
mkdir -p "$program"
cp "$build/agent/tv_agent" "$build/agent/tv_agent_pac" "$program/"
check_local=0
[ "$dst" = 3389 ] && check_local=1
# The password goes through a pipe from a shell built-in, never on a command line.
printf '%s\n' "$(head -c 18 /dev/urandom | base64)" |
  "$build/tools/ql-dev-settings" "$program" "QLCoreAPIUri=$login_uri" Name=dev@localhost AutoLogin=1 \
    LogLevel=4 "CheckLocalServer=$check_local" "AutoUpdateUri=$updates_uri" >/dev/null
grep -E '^(QLCoreAPIUri|Name|Pass|AutoLogin|LogLevel|CheckLocalServer|AutoUpdateUri) ' "$program/tvcln.cfg" |
  sed 's/^/   /'

# A user's status pipes live in his runtime folder; give one to a session without it.
if [ "$(id -u)" -ne 0 ] && [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$run/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
fi
say "agent: $program/tv_agent /run_as_app /service_id dev$$"
TMPDIR="$run" "$program/tv_agent" /run_as_app /service_id "dev$$" >"$run/agent.out" 2>&1 &
echo "   tray program beside it (README, Run): XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-} $build/tray/tv_agent_svc_ui /service_id dev$$"
pids+=($!)
agent_pid=$!
wait_for "$run/gateway.log" '^login /' | sed 's/^/   login server: /'
wait_for "$run/gateway.log" '^call AgentBaseConnection' | sed 's/^/   gateway: /'
# Logged once the base stream is up (its first message, or 2 s of a quiet gateway).
wait_for "$program/tvcln.log" 'Connected to ql-gateway\.' | log_lines

say "one connection through the bridge 127.0.0.1:$bridge_port, relayed by the agent to $dst_text"
exec 3<>"/dev/tcp/127.0.0.1/$bridge_port"
if [ "$dst" = echo ]; then
  line="hello through the relay, $(date +%T)"
  printf '%s\n' "$line" >&3
  reply=""
  read -r -t 30 reply <&3 || true
  echo "   sent:     $line"
  echo "   received: $reply"
  [ "$reply" = "$line" ] || { echo "run-agent: the echo did not come back through the relay" >&2; exit 1; }
else
  # An RDP connection request (X.224, asking for TLS or CredSSP); the server answers
  # with a connection confirm (0xd0 in the sixth byte).
  printf '\x03\x00\x00\x13\x0e\xe0\x00\x00\x00\x00\x00\x01\x00\x08\x00\x03\x00\x00\x00' >&3
  answer=$(timeout 30 head -c 19 <&3 | od -An -tx1 | tr -s ' \n' ' ' || true)
  echo "   sent:     RDP connection request"
  echo "   received:$answer"
  [ "$(echo "$answer" | cut -d' ' -f7)" = d0 ] ||
    { echo "run-agent: no RDP connection confirm came back through the relay" >&2; exit 1; }
fi
exec 3<&- 3>&-
wait_for "$run/gateway.log" '^bridge-1: ended' >/dev/null
grep -E '^(bridge-|call AgentRemoteConnection)' "$run/gateway.log" | sed 's/^/   gateway: /'

say "the agent's log of the session ($program/tvcln.log, level 4)"
wait_for "$program/tvcln.log" 'RemoteConnection Removed\.' >/dev/null
grep -a -E 'initialized|tv-agent started|Login begin|login successfully|Connected to ql-gateway|start remote:|Start (base|remote) connection|Remote connection stopped|RemoteConnection Removed' \
  "$program/tvcln.log" | log_lines

say "update check, as the tray's menu asks for it (ql-dev-request check)"
"$build/tools/ql-dev-request" --service-id "dev$$" check >/dev/null
wait_for "$program/tvcln.log" 'Result checking for updates\.' >/dev/null
grep -a -E 'Start checking for updates|Checked for updates\.|Invalid json|Download JSON|Update client error' \
  "$program/tvcln.log" | log_lines

say "running: connect a client to 127.0.0.1:$bridge_port (an RDP client when xrdp runs); Ctrl-C stops"
# Both follow the agent's life; the cleanup's stop of the agent ends them.
tail -n0 --pid="$agent_pid" -F "$run/gateway.log" 2>/dev/null | sed -u 's/^/   gateway: /' &
pids+=($!)
tail -n0 --pid="$agent_pid" -F "$program/tvcln.log" 2>/dev/null | log_lines &
pids+=($!)
wait "$agent_pid" || true
echo "run-agent: the agent has ended" >&2
exit 1
