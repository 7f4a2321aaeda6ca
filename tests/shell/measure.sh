#!/usr/bin/env bash
# The shell's figures next to a bare WebKitGTK window (qv-bare-webview) loading the same
# dist/, on a private Xvfb. scripts/measure runs this and writes the table.
#   tests/shell/measure.sh [--build DIR] [--runs N] [--hold S] [--settle S] [--idle S] [--batches N]
# Prints one line per value, "<figure> <program> <value>":
#   first_call_ms shell|bare   process start to the page's first command call, per run
#   pss_kb        shell|bare   PSS (/proc/<pid>/smaps_rollup) of the program and all its
#                              processes S seconds (--hold, 3) after the main screen asked
#                              for the subscription (the bare window answers the page's
#                              calls in the page, bare_answers.js, and shows the same
#                              screen), per run
#   idle_cpu_pct  shell|bare|<program>:<process>   utime+stime of the program and its
#                              processes over S seconds while the main screen polls, after
#                              the screen has settled for S seconds; % of one core (the bare
#                              window answers the page's calls in the page, bare_answers.js)
#   rtt_p50_us|rtt_p99_us|rtt_mean_us vpn_status|test_echo   round trips timed in the page
# The shell starts signed in: a first run signs in (measure_login.js) and every measured
# start gets the saved session in a fresh home, so the page goes from its first call
# straight to the main screen, as for a user who signed in before.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build runs=3 hold=3 settle=20 idle=60 batches=200
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --hold) hold="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --idle) idle="$2"; shift 2 ;;
    --batches) batches="$2"; shift 2 ;;
    *) echo "measure.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
app="$build/tests/shell/qv-shell-test-app"
bare="$build/tests/shell/qv-bare-webview"
service="$build/tests/support/qv-fake-account-service"
for program in "$app" "$bare" "$service"; do
  [[ -x "$program" ]] || { echo "measure.sh: $program is missing (scripts/build default)" >&2; exit 2; }
done
scratch="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
wait_for() {  # wait_for <seconds> <command...>
  local limit=$(( $(date +%s) + $1 )); shift
  until "$@"; do
    (( $(date +%s) < limit )) || { echo "measure.sh: timed out: $*" >&2; return 1; }
    sleep 0.05
  done
}
descendants() {
  local c
  for c in $(pgrep -P "$1" || true); do echo "$c"; descendants "$c"; done
}
pss_tree() {  # PSS in kB of a process and all its descendants
  local total=0 p
  for p in $1 $(descendants "$1"); do
    total=$(( total + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0) ))
  done
  echo "$total"
}
cpu_ticks() {  # "<pid> <name> <utime+stime>" for a process and all its descendants
  local p
  for p in $1 $(descendants "$1"); do
    awk -v p="$p" '{sub(/.*\) /, ""); print p, $12 + $13}' "/proc/$p/stat" 2>/dev/null | while read -r pid ticks; do
      echo "$pid $(tr ' ' _ <"/proc/$pid/comm") $ticks"
    done
  done
}
# CPU of a process tree over <seconds>, as "idle_cpu_pct" lines for <label> and per process.
idle_cpu() {  # idle_cpu <label> <pid> <seconds>
  local label=$1 pid=$2 seconds=$3 hz
  hz=$(getconf CLK_TCK)
  cpu_ticks "$pid" >"$scratch/cpu-before"
  sleep "$seconds"
  cpu_ticks "$pid" >"$scratch/cpu-after"
  # A process that started during the window counts from zero; one that ended is left out.
  awk -v label="$label" -v hz="$hz" -v seconds="$seconds" '
    NR == FNR { before[$1] = $3; next }
    { used = $3 - ($1 in before ? before[$1] : 0)
      name = $2 ~ /WebKitWebProces/ ? "web" : $2 ~ /WebKitNetworkPr/ ? "network" : $2 ~ /^bwrap/ ? "sandbox" : "ui"
      part[name] += used; total += used }
    END { pct = 100 / hz / seconds
          printf "idle_cpu_pct %s %.3f\n", label, total * pct
          for (name in part) printf "idle_cpu_pct %s:%s %.3f\n", label, name, part[name] * pct }
  ' "$scratch/cpu-before" "$scratch/cpu-after"
}
stop() {  # stop <pid>: the program's own processes end with it
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/display" 2>/dev/null &
pids+=($!)
wait_for 30 grep -qs . "$scratch/display"
export DISPLAY=":$(head -1 "$scratch/display")"
export GSK_RENDERER=cairo WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

cat >"$scratch/routes.json" <<'JSON'
{"routes": [
 {"method": "POST", "path": "/api/auth/login", "status": 200,
  "body": {"user": {"id": 7, "email": "a@example.org", "is_verified": true, "marzban_username": null, "created_at": "2026-01-02T03:04:05Z"}},
  "headers": [["set-cookie", "sid=abc; Path=/; Max-Age=86400"]]},
 {"method": "GET", "path": "/api/auth/me", "status": 200,
  "body": {"id": 7, "email": "a@example.org", "is_verified": true, "marzban_username": null, "created_at": "2026-01-02T03:04:05Z"}},
 {"method": "GET", "path": "/api/user/subscription", "status": 200,
  "body": {"has_subscription": true, "frozen": false, "status": "active", "subscription_url": "", "vless_link": "",
           "servers": [{"name": "Alpha", "flag": "NL", "city": "Amsterdam", "protocol": "vless", "tag": "main",
                        "host": "198.51.100.7", "port": 443, "server_id": "a",
                        "link": "vless://5b1c1f86-3c0e-4e2b-9d0b-2f6f6c1f0a11@198.51.100.7:443?security=reality&pbk=k&sid=ab&sni=www.example.org#N"}]}}
]}
JSON
"$service" --script "$scratch/routes.json" --ca-out "$scratch/ca.pem" >"$scratch/service.out" &
pids+=($!)
wait_for 30 grep -qs https "$scratch/service.out"
base_url="$(head -1 "$scratch/service.out")"
identifier="com.quorvanta.vpn"

fresh_home() {
  rm -rf "$scratch/home" "$scratch/runtime"
  mkdir -p "$scratch/home" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/home/.local/share" \
         XDG_CACHE_HOME="$scratch/home/.cache" XDG_CONFIG_HOME="$scratch/home/.config"
}
signed_in_home() {  # a fresh home holding the session saved by the sign-in run
  fresh_home
  mkdir -p "$XDG_CONFIG_HOME/$identifier" "$XDG_DATA_HOME/$identifier"
  cp "$scratch/session/data-protection.key" "$XDG_CONFIG_HOME/$identifier/"
  cp "$scratch/session/session.bin" "$XDG_DATA_HOME/$identifier/"
}
start_shell() {  # start_shell <report> [test option...]; sets $pid and $start
  local report=$1; shift
  start=$(now_ms)
  "$app" "--test-api=$base_url" "--test-ca=$scratch/ca.pem" "--test-report=$report" "$@" >/dev/null 2>&1 &
  pid=$!
}
start_bare() {  # start_bare <output> [page script]; sets $pid and $start
  local out=$1; shift
  start=$(now_ms)
  "$bare" dist "$@" >"$out" 2>/dev/null &
  pid=$!
}

# Sign in once and keep the session.
fresh_home
start_shell "$scratch/report-signin" "--test-eval=tests/shell/measure_login.js"
wait_for 60 grep -qs '^call get_subscription' "$scratch/report-signin"
stop "$pid"
mkdir -p "$scratch/session"
cp "$XDG_CONFIG_HOME/$identifier/data-protection.key" "$XDG_DATA_HOME/$identifier/session.bin" "$scratch/session/"

# Start-up and memory, the two programs in turn.
for run in $(seq 1 "$runs"); do
  signed_in_home
  report="$scratch/report-$run"
  start_shell "$report"
  wait_for 60 grep -qs '^call try_resume_session' "$report"
  echo "first_call_ms shell $(( $(awk '/^call try_resume_session/ {print $3; exit}' "$report") - start ))"
  wait_for 60 grep -qs '^call get_subscription' "$report"
  sleep "$hold"
  echo "pss_kb shell $(pss_tree "$pid")"
  stop "$pid"

  fresh_home
  start_bare "$scratch/bare-$run" tests/shell/bare_answers.js
  wait_for 60 grep -qs first-call "$scratch/bare-$run"
  echo "first_call_ms bare $(( $(awk '{print $2; exit}' "$scratch/bare-$run") - start ))"
  wait_for 60 grep -qs '^call get_subscription' "$scratch/bare-$run"
  sleep "$hold"
  echo "pss_kb bare $(pss_tree "$pid")"
  stop "$pid"
done

# Idle CPU with the main screen polling.
signed_in_home
start_shell "$scratch/report-idle"
wait_for 60 grep -qs '^call get_subscription' "$scratch/report-idle"
sleep "$settle"
idle_cpu shell "$pid" "$idle"
stop "$pid"

fresh_home
start_bare "$scratch/bare-idle" tests/shell/bare_answers.js
wait_for 60 grep -qs '^call get_subscription' "$scratch/bare-idle"
sleep "$settle"
idle_cpu bare "$pid" "$idle"
stop "$pid"

# Round trips, timed in the page.
fresh_home
sed "s/const batches = [0-9]*;/const batches = $batches;/" tests/shell/measure_round_trip.js >"$scratch/round_trip.js"
start_shell "$scratch/report-rtt" "--test-eval=$scratch/round_trip.js"
wait_for $(( 60 + batches )) grep -qs '^rtt done' "$scratch/report-rtt"
stop "$pid"
if grep -q '^rtt failed' "$scratch/report-rtt"; then
  grep '^rtt failed' "$scratch/report-rtt" >&2
  exit 1
fi
awk '/^rtt / && $2 != "done" {
  print "rtt_p50_us", $2, $3; print "rtt_p99_us", $2, $4; print "rtt_mean_us", $2, $5 }' "$scratch/report-rtt"
