#!/usr/bin/env bash
# The Windows installer under Wine, each case in a fresh prefix (a copy of one prepared
# prefix whose machine root store trusts the test CA).
#
#   installer_test.sh prepare       make the certificates and the prepared prefix (the fixture)
#   installer_test.sh cleanup       remove them (the prefix takes most of a gigabyte)
#   installer_test.sh CASE          run one case (the tables below)
#
# Environment (set by tests/installer/CMakeLists.txt): QV_WORK (scratch folder), QV_WINE_RUN,
# QV_MAKENSIS, QV_INSTALLER_NSI, QV_INSTALLER_SETTINGS, QV_INSTALLER (the built installer),
# QV_PROGRAM and QV_LOADER (what it packs), QV_BOOTSTRAPPER (the stand-in bootstrapper),
# QV_INSTANCE_STANDIN (holds the running program's single-instance mutex),
# QV_DOWNLOAD_STANDIN (the HTTPS stand-in of the download).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/installer_checks.sh"

base="${QV_WORK:-}/base-prefix"
certs="${QV_WORK:-}/certs"

prepare() {
  rm -rf "$QV_WORK"
  mkdir -p "$certs"
  make_certificates "$certs"
  make_bootstrappers "$certs"
  # wine-run makes the prefix on first use.
  add_root_certificate "$base" "$certs/ca.pem"
  settle "$base"
}

# --- the cases -------------------------------------------------------------------------

# WebView2 step. Columns: name | the runtime's registry state | the download stand-in (up,
# down, or stalls: takes the connection and never answers) |
# the bootstrapper it serves (unsigned, signed by the test publisher, or signed and then
# altered) | its exit code | the publisher the installer requires (off: no signature check) |
# downloads | runs of the bootstrapper | a line the install log must hold
webview2_cases=(
  "absent             | none               | up   | unsigned | 0 | off | 1 | 1 | WebView2: runtime installed"
  "machine_version    | hklm=120.0.2210.91 | up   | unsigned | 0 | off | 0 | 0 | WebView2: runtime 120.0.2210.91 found"
  "user_version       | hkcu=121.0.1.2     | up   | unsigned | 0 | off | 0 | 0 | WebView2: runtime 121.0.1.2 found"
  "empty_version      | hklm=              | up   | unsigned | 0 | off | 1 | 1 | WebView2: runtime installed"
  "zero_version       | hklm=0.0.0.0       | up   | unsigned | 0 | off | 1 | 1 | WebView2: runtime installed"
  "standin_down       | none               | down   | unsigned | 0 | off | 0 | 0 | MicrosoftEdgeWebview2Setup.exe failed (error 0x"
  "standin_stalls     | none               | stalls | unsigned | 0 | off | 0 | 0 | MicrosoftEdgeWebview2Setup.exe failed (no answer within 8000 ms)"
  "bootstrapper_fails | none               | up   | unsigned | 7 | off | 1 | 1 | WebView2: not installed: the bootstrapper failed with exit code 7"
  "signed_accepted    | none               | up   | signed   | 0 | Installer Test Publisher | 1 | 1 | WebView2: runtime installed"
  "unsigned_refused   | none               | up   | unsigned | 0 | Installer Test Publisher | 1 | 0 | was not run: it carries no valid signature"
  "altered_refused    | none               | up   | altered  | 0 | Installer Test Publisher | 1 | 0 | was not run: it carries no valid signature"
  "publisher_refused  | none               | up   | signed   | 0 | Microsoft Corporation    | 1 | 0 | was not run: it is signed by \"Installer Test Publisher\", not by \"Microsoft Corporation\""
)

run_webview2_case() {
  local name="$1" registry="$2" standin="$3" bootstrapper="$4" exit_code="$5" publisher="$6" downloads="$7" runs="$8" log_line="$9"
  new_prefix "$name"
  local mode=""
  [[ "$standin" == stalls ]] && mode=stall
  start_download_standin "$case_dir" "$certs/$bootstrapper-bootstrapper.exe" $mode
  local installer="$case_dir/$name-setup.exe" check=(-DWEBVIEW2_VERIFY=0)
  [[ "$publisher" == off ]] || check=(-DWEBVIEW2_VERIFY=1 "-DWEBVIEW2_PUBLISHER=$publisher")
  "$QV_MAKENSIS" -V1 -WX -DSETTINGS="$QV_INSTALLER_SETTINGS" -DOUT_FILE="$installer" -DCOMPRESSOR=zlib \
    -DWEBVIEW2_URL="https://localhost:$standin_port/webview2/MicrosoftEdgeWebview2Setup.exe" \
    -DWEBVIEW2_DOWNLOAD_TIMEOUT=8000 "${check[@]}" "$QV_INSTALLER_NSI" >/dev/null
  [[ "$standin" == down ]] && stop_download_standin
  set_webview2_registry "$prefix" "$registry"
  if [[ "$exit_code" != 0 ]]; then
    mkdir -p "$prefix/drive_c/webview2-standin"
    echo "$exit_code" >"$prefix/drive_c/webview2-standin/exit-code.txt"
  fi

  run_installer "$installer"

  expect_installed "C:\\Program Files\\Quorvanta VPN"
  expect_equal "downloads" "$downloads" "$(download_count)"
  expect_equal "bootstrapper runs" "$runs" "$(bootstrapper_runs | wc -l)"
  if ((runs > 0)); then
    expect_equal "bootstrapper arguments" "/silent /install" "$(bootstrapper_runs | head -1)"
  fi
  expect_log_line "C:\\Program Files\\Quorvanta VPN" "$log_line"
}

# The built installer itself, on a machine that has the runtime (so it downloads nothing).
case_install() {
  new_prefix install
  set_webview2_registry "$prefix" "hklm=120.0.2210.91"
  run_installer "$QV_INSTALLER"
  expect_installed "C:\\Program Files\\Quorvanta VPN"
  read_entry
  expect_entry_value DisplayName "Quorvanta VPN"
  expect_entry_value DisplayVersion "0.1.0"
  expect_entry_value Publisher "quorvanta"
  expect_entry_value DisplayIcon '"C:\Program Files\Quorvanta VPN\quorvanta-vpn.exe",0'
  expect_entry_value UninstallString '"C:\Program Files\Quorvanta VPN\uninstall.exe"'
  expect_entry_value InstallLocation 'C:\Program Files\Quorvanta VPN'
  expect_log_line "C:\\Program Files\\Quorvanta VPN" "WebView2: runtime 120.0.2210.91 found"
}

# An update over a copy installed into a folder of the user's choice: the same folder, new
# files, one entry; the data folder and the engine the user put beside the program as they were.
case_update() {
  new_prefix update
  set_webview2_registry "$prefix" "hklm=120.0.2210.91"
  local folder='C:\Apps\Quorvanta'
  run_installer "$QV_INSTALLER" "/D=$folder"
  expect_installed "$folder"
  place_user_data
  local dir; dir="$(unix_path "$folder")"
  printf 'an older program' >"$dir/quorvanta-vpn.exe"
  rm "$dir/WebView2Loader.dll"
  mkdir -p "$dir/binaries"
  printf 'engine' >"$dir/binaries/sing-box.exe"

  run_installer "$QV_INSTALLER"

  expect_installed "$folder"
  expect_absent "$prefix/drive_c/Program Files/Quorvanta VPN"
  expect_equal "uninstall entries" 1 "$(uninstall_entry_count)"
  read_entry
  expect_entry_value InstallLocation "$folder"
  expect_equal "the user's engine" engine "$(cat "$dir/binaries/sing-box.exe")"
  expect_user_data_kept
}

# While the program runs its files cannot be replaced: a silent update or uninstall ends
# with exit code 2 and changes nothing.
case_running() {
  new_prefix running
  set_webview2_registry "$prefix" "hklm=120.0.2210.91"
  # A folder without spaces: the uninstaller's _?= must reach it unquoted.
  local folder='C:\Apps\Quorvanta' dir
  run_installer "$QV_INSTALLER" "/D=$folder"
  dir="$(unix_path "$folder")"
  printf 'an older program' >"$dir/quorvanta-vpn.exe"
  wine_in_prefix "$QV_INSTANCE_STANDIN" "com.quorvanta.vpn-sim" 'C:\instance-ready' &
  local i
  for ((i = 0; i < 100; i++)); do [[ -f "$prefix/drive_c/instance-ready" ]] && break; sleep 0.1; done
  [[ -f "$prefix/drive_c/instance-ready" ]] || fail "the running-program stand-in did not start"

  local code=0
  timeout 120 "$QV_WINE_RUN" "$prefix" "$QV_INSTALLER" /S || code=$?
  expect_equal "the update's exit code" 2 "$code"
  expect_equal "the installed program" "an older program" "$(cat "$dir/quorvanta-vpn.exe")"
  # In place (_?=), so that the uninstaller's own exit code comes back.
  code=0
  timeout 120 "$QV_WINE_RUN" "$prefix" "$folder\uninstall.exe" /S "_?=$folder" || code=$?
  expect_equal "the uninstaller's exit code" 2 "$code"
  [[ -f "$dir/uninstall.exe" && -f "$dir/WebView2Loader.dll" ]] || fail "the uninstaller removed files"
  expect_equal "uninstall entries" 1 "$(uninstall_entry_count)"
}

# Uninstall rows: name | whether the user put an engine into binaries\ (which then stays,
# with its folders; without it the install folder goes)
uninstall_cases=(
  "uninstall             | no"
  "uninstall_user_engine | yes"
)

run_uninstall_case() {
  local name="$1" engine="$2"
  new_prefix "$name"
  set_webview2_registry "$prefix" "hklm=120.0.2210.91"
  run_installer "$QV_INSTALLER"
  place_user_data
  local dir="$prefix/drive_c/Program Files/Quorvanta VPN"
  if [[ "$engine" == yes ]]; then
    mkdir -p "$dir/binaries"
    printf 'engine' >"$dir/binaries/sing-box.exe"
  fi
  read_entry
  local uninstall; uninstall="$(entry_value UninstallString)"
  [[ -n "$uninstall" ]] || fail "no UninstallString"
  # The registered command line as Windows would run it, with /S; the uninstaller starts
  # a copy of itself from %TEMP% and returns at once, so wait for the prefix to go quiet.
  local program="${uninstall#\"}"
  program="${program%%\"*}"
  wine_in_prefix "$program" /S
  settle "$prefix"

  expect_absent "$dir/quorvanta-vpn.exe"
  expect_absent "$dir/WebView2Loader.dll"
  expect_absent "$dir/uninstall.exe"
  expect_absent "$dir/install.log"
  expect_absent "$(start_menu)/Quorvanta VPN.lnk"
  expect_equal "uninstall entries" 0 "$(uninstall_entry_count)"
  if [[ "$engine" == yes ]]; then
    expect_equal "left in the install folder" "binaries/sing-box.exe" "$(cd "$dir" && find . -type f | sed 's|^\./||')"
  else
    expect_absent "$dir"
  fi
  expect_user_data_kept
}

# --- dispatch ------------------------------------------------------------------------------

# Sets row to the fields of the row named $1 of the table given after it (not in a
# condition: the cases rely on set -e).
find_row() {
  local wanted="$1" line fields f; shift
  row=()
  for line in "$@"; do
    IFS='|' read -r -a fields <<<"$line"
    f="${fields[0]// /}"
    [[ "$f" == "$wanted" ]] || continue
    for f in "${fields[@]}"; do f="${f#"${f%%[! ]*}"}"; row+=("${f%"${f##*[! ]}"}"); done
    return 0
  done
  fail "no case $wanted"
}

case "${1:-}" in
  prepare) prepare ;;
  cleanup) [[ -n "${QV_KEEP:-}" ]] || rm -rf "$QV_WORK" ;;
  install) case_install ;;
  update) case_update ;;
  running) case_running ;;
  webview2_*) find_row "${1#webview2_}" "${webview2_cases[@]}"; run_webview2_case "${row[@]}" ;;
  uninstall*) find_row "$1" "${uninstall_cases[@]}"; run_uninstall_case "${row[@]}" ;;
  list) echo install update running; for r in "${webview2_cases[@]}"; do echo "webview2_$(echo "${r%%|*}" | tr -d ' ')"; done
        for r in "${uninstall_cases[@]}"; do echo "${r%%|*}" | tr -d ' '; done ;;
  *) echo "usage: installer_test.sh prepare|cleanup|list|CASE" >&2; exit 2 ;;
esac
[[ "$1" == list || "$1" == cleanup ]] || echo "passed: $1"
