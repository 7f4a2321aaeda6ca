#!/usr/bin/env bash
# Walks the demo's screens in each subscription state on a private Xvfb (scripts/demo
# --xvfb, driven by walk.js) and takes a screenshot of the window at each step:
#
#   tests/demo/walk.sh [STATE...]      (default: every state of the demo)
#
# Screenshots: test-output/demo/<state>/<nn>-<screen>.png; the demo's terminal output
# beside them in <state>/demo.out. Uses what is built in build/ (run scripts/demo once, or
# scripts/build default, first). Non-zero when a walk failed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
states=("$@")
((${#states[@]})) || states=(active expiring frozen no-subscription trial-used no-servers)
failed=0

for state in "${states[@]}"; do
  out="$repo/test-output/demo/$state"
  rm -rf "$out"
  mkdir -p "$out"
  report="$out/report.txt"
  "$repo/scripts/demo" --xvfb --no-build --state "$state" --report "$report" \
    -- "--test-eval=$repo/tests/demo/walk.js" >"$out/demo.out" 2>&1 &
  demo=$!
  display="" seen=0 n=0 result="timed out"
  end=$(( $(date +%s) + 180 ))
  while (( $(date +%s) < end )) && kill -0 "$demo" 2>/dev/null; do
    [[ -n "$display" ]] || display="$(sed -n 's/^demo: the window is up on \(:[0-9]*\).*/\1/p' "$out/demo.out")"
    mapfile -t lines < <(grep -v '^call ' "$report" 2>/dev/null || true)
    while ((seen < ${#lines[@]})); do
      line="${lines[seen]}"
      seen=$((seen + 1))
      case "$line" in
        "shot "*)
          n=$((n + 1))
          file="$out/$(printf '%02d' "$n")-${line#shot }.png"
          window="$(DISPLAY="$display" xdotool search --name '^Quorvanta VPN$' | tail -1)"
          geometry="$(DISPLAY="$display" xwininfo -id "$window" |
                      awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width/ {w=$2} /Height/ {h=$2}
                           END {printf "%dx%d+%d+%d", w, h, x, y}')"
          DISPLAY="$display" import -window root -crop "$geometry" +repage "$file"
          ;;
        "note "*|"fail "*) echo "$state: $line" ;;
        done) result="done" ;;
      esac
    done
    [[ "$result" == done ]] && break
    sleep 0.1
  done
  grep -q '^fail ' "$report" && result="failed"
  kill -TERM "$demo" 2>/dev/null || true
  wait "$demo" || { echo "$state: the demo ended with code $?"; result="failed"; }
  echo "$state: $result, $n screenshots in ${out#"$repo/"}"
  [[ "$result" == done ]] || failed=1
done
exit "$failed"
