#!/usr/bin/env bash
# Start-up time and memory of the shell next to a bare WebKitGTK window (qv-bare-webview)
# loading the same dist/, on a private Xvfb:
#   tests/shell/measure.sh [build folder] [runs]
# For each run: milliseconds from process start to the page's first command call, and
# the PSS (kB, /proc/<pid>/smaps_rollup) of the program and its WebKit processes 3 s after
# the main screen asked for the subscription (the baseline: 3 s after its first call).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
runs="${2:-3}"
app="$build/tests/shell/qv-shell-test-app"
bare="$build/tests/shell/qv-bare-webview"
service="$build/tests/support/qv-fake-account-service"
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
    (( $(date +%s) < limit )) || { echo "timed out: $*" >&2; return 1; }
    sleep 0.05
  done
}
pss_tree() {  # PSS in kB of a process and all its descendants
  local total=0 p
  for p in $1 $(descendants "$1"); do
    total=$(( total + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0) ))
  done
  echo "$total"
}
descendants() {
  local c
  for c in $(pgrep -P "$1" || true); do echo "$c"; descendants "$c"; done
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
  "headers": [["set-cookie", "sid=abc; Path=/; Max-Age=3600"]]},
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

fresh_home() {
  rm -rf "$scratch/home" "$scratch/runtime"
  mkdir -p "$scratch/home" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/home/.local/share" \
         XDG_CACHE_HOME="$scratch/home/.cache" XDG_CONFIG_HOME="$scratch/home/.config"
}

printf '%-10s %5s %18s %12s\n' program run first-call-ms pss-kB
for run in $(seq 1 "$runs"); do
  fresh_home
  report="$scratch/report-$run"
  start=$(now_ms)
  "$app" "--test-api=$base_url" "--test-ca=$scratch/ca.pem" "--test-report=$report" \
    "--test-eval=tests/shell/measure_login.js" >/dev/null 2>&1 &
  pid=$!
  # The page's own first call (the sign-in of measure_login.js may come before it).
  wait_for 60 grep -qs '^call try_resume_session' "$report"
  first=$(( $(awk '/^call try_resume_session/ {print $3; exit}' "$report") - start ))
  wait_for 60 grep -qs '^call get_subscription' "$report"
  sleep 3
  printf '%-10s %5s %18s %12s\n' shell "$run" "$first" "$(pss_tree "$pid")"
  kill -TERM "$pid"; wait "$pid" || true

  fresh_home
  start=$(now_ms)
  "$bare" dist >"$scratch/bare-$run" 2>/dev/null &
  pid=$!
  wait_for 60 grep -qs first-call "$scratch/bare-$run"
  first=$(( $(awk '{print $2; exit}' "$scratch/bare-$run") - start ))
  sleep 3
  printf '%-10s %5s %18s %12s\n' bare "$run" "$first" "$(pss_tree "$pid")"
  kill -TERM "$pid"; wait "$pid" || true
done
