#!/usr/bin/env bash
# The demo (scripts/demo) started headless: it must bring the window up until the page
# calls its first command, then, on SIGTERM, end with code 0 and leave nothing running.
#   tests/demo/demo_smoke.sh BUILD_DIR
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:?usage: demo_smoke.sh BUILD_DIR}"
out="$(mktemp)"
report="$(mktemp)"
trap 'rm -f "$out" "$report"' EXIT
fail() { echo "FAIL: $*"; echo "--- demo output:"; cat "$out"; exit 1; }

"$repo/scripts/demo" --xvfb --no-build --build-dir "$build" --report "$report" >"$out" 2>&1 &
demo=$!

end=$(( $(date +%s) + 60 ))
until grep -q '^demo: the window is up' "$out"; do
  kill -0 "$demo" 2>/dev/null || fail "the demo ended before the window was up"
  (( $(date +%s) < end )) || { kill -TERM "$demo"; wait "$demo" || true; fail "no window within 60 s"; }
  sleep 0.1
done
grep -q '^call try_resume_session ' "$report" || fail "the page's first command is not in the report"

# Everything the demo started (the window with its WebKit processes, the service, Xvfb).
descendants() {
  local c
  for c in $(pgrep -P "$1" || true); do echo "$c"; descendants "$c"; done
}
started=($(descendants "$demo"))
((${#started[@]} >= 3)) || fail "expected the window, the service and Xvfb, found: ${started[*]}"

kill -TERM "$demo"
code=0
wait "$demo" || code=$?
((code == 0)) || fail "the demo ended with code $code"
# WebKit's helper processes end a moment after the window's process.
running() {
  left=()
  for p in "${started[@]}"; do
    if kill -0 "$p" 2>/dev/null && [[ "$(ps -o stat= -p "$p" || true)" != Z* ]]; then left+=("$p"); fi
  done
  ((${#left[@]}))
}
for _ in $(seq 50); do running || break; sleep 0.1; done
if ((${#left[@]})); then
  ps -o pid,args -p "$(IFS=,; echo "${left[*]}")" || true
  kill -KILL "${left[@]}" 2>/dev/null || true
  fail "still running after the demo ended: ${left[*]}"
fi
grep -q "^demo: stopping" "$out" || fail "the demo did not say it was stopping"
echo "demo started, answered the page's first command and stopped cleanly"
