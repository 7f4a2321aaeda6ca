#!/usr/bin/env bash
# The driver's example in README.md ("Headless driver"), run from the checkout exactly as
# written: its output must be the line the README shows under it.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
section="$(sed -n '/^## Headless driver/,/^## /p' "$repo/README.md")"
command="$(grep -m1 '^    printf ' <<<"$section" | sed 's/^    //')"
expected="$(grep -m1 -A1 '^    printf ' <<<"$section" | tail -n1 | sed 's/^    //')"
[[ -n "$command" && -n "$expected" ]] || { echo "FAIL: no example in the README's driver section"; exit 1; }
cd "$repo"
actual="$(bash -c "$command" 2>&1)" || { echo "FAIL: $command"; echo "$actual"; exit 1; }
[[ "$actual" == "$expected" ]] || { echo "FAIL: $command"; echo "gave:     $actual"; echo "expected: $expected"; exit 1; }
echo "the README's driver example runs as written"
