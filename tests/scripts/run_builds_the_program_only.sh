#!/usr/bin/env bash
# scripts/run must build the page and quorvanta-vpn, and nothing of the tests, benchmarks
# or the driver. It runs in a mirror of the checkout (links beside an empty build/), where
# the machine set-up and the page build are stand-ins that only say they ran, and cmake's
# builds list every command the asked targets need instead of running them: a configure,
# and no compile.
#   tests/scripts/run_builds_the_program_only.sh
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; echo "--- scripts/run:"; cat "$scratch/out"; exit 1; }

tree="$scratch/tree"
mkdir -p "$tree/scripts" "$scratch/bin"
for entry in "$repo"/* "$repo"/.[!.]*; do
  case "$(basename "$entry")" in build | build-* | .git | test-output | scripts) continue ;; esac
  ln -s "$entry" "$tree/$(basename "$entry")"
done
for script in "$repo"/scripts/*; do ln -s "$script" "$tree/scripts/"; done
for stand_in in setup build-page; do
  rm "$tree/scripts/$stand_in"
  printf '#!/bin/sh\necho "stand-in: scripts/%s"\n' "$stand_in" >"$tree/scripts/$stand_in"
  chmod +x "$tree/scripts/$stand_in"
done

# "cmake --build [DIR | --preset default] [--target T...]": the commands of T (or of all).
real_cmake="$(command -v cmake)"
cat >"$scratch/bin/cmake" <<SHIM
#!/usr/bin/env bash
[[ "\${1:-}" == "--build" ]] || exec "$real_cmake" "\$@"
shift
dir=build targets=() in_targets=0
while (( \$# )); do
  case "\$1" in
    --preset) shift ;;
    --target | -t) in_targets=1 ;;
    -*) in_targets=0 ;;
    *) if (( in_targets )); then targets+=("\$1"); else dir="\$1"; fi ;;
  esac
  shift
done
exec ninja -C "\$dir" -t commands "\${targets[@]:-all}"
SHIM
chmod +x "$scratch/bin/cmake"

# The program is never built here, so starting it fails; what was asked for counts.
PATH="$scratch/bin:$PATH" "$tree/scripts/run" >"$scratch/out" 2>&1 || true

grep -q '^stand-in: scripts/setup$' "$scratch/out" || fail "the machine is not set up"
grep -q '^stand-in: scripts/build-page$' "$scratch/out" || fail "the page is not built"
grep -q -- '-o src/shell/quorvanta-vpn ' "$scratch/out" || fail "quorvanta-vpn is not built"
grep -q 'qv_embed_assets page' "$scratch/out" || fail "the page is not embedded"
extra="$(grep -oE -- '-o (tests|bench|fuzz)/[^ ]+|-o qv-harness\b' "$scratch/out" || true)"
[[ -z "$extra" ]] || fail "builds more than the program: $(echo "$extra" | head -3 | tr '\n' ' ')…"
echo "scripts/run builds $(grep -c -- ' -o ' "$scratch/out") files, the program's"
