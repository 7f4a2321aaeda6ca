# Helpers of installer_test.sh: prefixes, the HTTPS stand-in, and the checks.

wineserver_bin=/usr/lib/wine/wineserver64
[[ -x "$wineserver_bin" ]] || wineserver_bin="$(command -v wineserver || true)"
# A server per prefix that outlives the short gaps between a case's steps (a cold start
# takes seconds) and ends soon after its last program, so that settle returns soon.
export QV_WINE_LINGER=3

fail() { echo "FAILED: $*" >&2; exit 1; }

# Waits until every program of the prefix has ended and the server has saved the registry.
settle() { WINEPREFIX="$1" "$wineserver_bin" -w; }

wine_in_prefix() { "$QV_WINE_RUN" "$prefix" "$@"; }

# A copy of the prepared prefix for one case; its big, never-written DLL folders are linked.
new_prefix() {
  case_dir="$QV_WORK/cases/$1"
  prefix="$case_dir/prefix"
  [[ -f "$base/.ready" ]] || fail "no prepared prefix (the fixture installer_prefix)"
  if [[ -d "$case_dir" ]]; then WINEPREFIX="$prefix" "$wineserver_bin" -k 2>/dev/null || true; rm -rf "$case_dir"; fi
  mkdir -p "$prefix"
  tar -C "$base" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/winsxs -cf - . | tar -C "$prefix" -xf -
  cp -al "$base/drive_c/windows/system32" "$base/drive_c/windows/winsxs" "$prefix/drive_c/windows/"
  trap 'cleanup_case' EXIT
  trap 'exit 1' TERM INT
}

cleanup_case() {
  stop_download_standin
  WINEPREFIX="$prefix" "$wineserver_bin" -k 2>/dev/null || true
  [[ -n "${QV_KEEP:-}" ]] || rm -rf "$case_dir"
}

# A test CA and a server certificate for the name localhost (Wine checks DNS names only).
make_certificates() {
  local dir="$1"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Installer Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
}

# The stand-in bootstrapper as served: unsigned, Authenticode-signed by a publisher of the
# test CA, and signed and then altered (one byte of its code).
make_bootstrappers() {
  local dir="$1"
  openssl req -newkey rsa:2048 -nodes -subj "/CN=Installer Test Publisher" -keyout "$dir/publisher.key" \
    -out "$dir/publisher.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$dir/publisher.ext"
  openssl x509 -req -in "$dir/publisher.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/publisher.ext" -out "$dir/publisher.pem" 2>/dev/null
  cp "$QV_BOOTSTRAPPER" "$dir/unsigned-bootstrapper.exe"
  osslsigncode sign -certs "$dir/publisher.pem" -key "$dir/publisher.key" -n "WebView2 stand-in" \
    -in "$QV_BOOTSTRAPPER" -out "$dir/signed-bootstrapper.exe" >/dev/null
  cp "$dir/signed-bootstrapper.exe" "$dir/altered-bootstrapper.exe"
  local offset=$(($(stat -c %s "$QV_BOOTSTRAPPER") / 2)) byte
  byte="$(od -An -tu1 -j "$offset" -N1 "$dir/altered-bootstrapper.exe" | tr -d ' ')"
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$dir/altered-bootstrapper.exe" bs=1 seek="$offset" conv=notrunc status=none
}

# Puts a certificate into the machine's root store as crypt32 keeps it in the registry: a
# key named by its SHA-1 thumbprint whose "Blob" is the certificate property (id 32, then 1,
# then the length, little-endian) followed by the DER bytes.
add_root_certificate() {
  local target="$1" pem="$2" thumbprint der length blob
  thumbprint="$(openssl x509 -in "$pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')"
  der="$(openssl x509 -in "$pem" -outform der | od -An -v -tx1 | tr -d ' \n')"
  length="$(printf '%08x' $((${#der} / 2)))"
  blob="2000000001000000${length:6:2}${length:4:2}${length:2:2}${length:0:2}${der}"
  QV_WINE_LINGER=0 "$QV_WINE_RUN" "$target" reg add \
    "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint" \
    /v Blob /t REG_BINARY /d "$blob" /f >/dev/null
}

# "none", "hklm=VERSION" or "hkcu=VERSION" (VERSION may be empty): the runtime's "pv" value.
set_webview2_registry() {
  local target="$1" state="$2" client='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' key
  case "$state" in
    none) return 0 ;;
    hklm=*) key="HKLM\\SOFTWARE\\WOW6432Node\\$client" ;;
    hkcu=*) key="HKCU\\Software\\$client" ;;
  esac
  "$QV_WINE_RUN" "$target" reg add "$key" /v pv /t REG_SZ /d "${state#*=}" /f >/dev/null
}

# The HTTPS stand-in of the download, serving the stand-in bootstrapper on localhost.
start_download_standin() {
  local dir="$1" served="$2" mode="${3:-}"
  standin_log="$dir/downloads.log"
  : >"$standin_log"
  rm -f "$dir/port"
  "$QV_DOWNLOAD_STANDIN" "$certs/server.pem" "$certs/server.key" "$served" "$dir/port" "$standin_log" $mode &
  standin_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -f "$dir/port" ]] && break
    kill -0 "$standin_pid" 2>/dev/null || fail "the download stand-in did not start"
    sleep 0.1
  done
  standin_port="$(cat "$dir/port")"
}

stop_download_standin() {
  if [[ -n "${standin_pid:-}" ]]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
    standin_pid=""
  fi
}

download_count() { grep -c '^GET ' "$standin_log" || true; }
bootstrapper_runs() { cat "$prefix/drive_c/webview2-standin/runs.txt" 2>/dev/null || true; }

# A silent install; the installer must end with exit code 0 within two minutes.
run_installer() {
  local installer="$1"; shift
  timeout 120 "$QV_WINE_RUN" "$prefix" "$installer" /S "$@" || fail "the installer exited with $?"
}

# C:\x\y -> the prefix's folder.
unix_path() {
  local win="$1"
  local rest="${win#?:\\}"
  echo "$prefix/drive_c/${rest//\\//}"
}

start_menu() { echo "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"; }

user_data() {
  local user
  user="$(ls "$prefix/drive_c/users" | grep -vx Public | head -1)"
  echo "$prefix/drive_c/users/$user/AppData/Local/com.quorvanta.vpn"
}

place_user_data() {
  local data; data="$(user_data)"
  mkdir -p "$data/runtime"
  printf 'protected session' >"$data/session.bin"
  printf '{"log":{}}' >"$data/runtime/sb-config.json"
  (cd "$data" && find . -type f -exec sha256sum {} + | sort) >"$case_dir/user-data.sums"
}

expect_user_data_kept() {
  local data; data="$(user_data)"
  [[ -d "$data" ]] || fail "the data folder is gone"
  expect_equal "the data folder" "$(cat "$case_dir/user-data.sums")" "$(cd "$data" && find . -type f -exec sha256sum {} + | sort)"
}

expect_equal() {
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

expect_absent() {
  [[ ! -e "$1" ]] || fail "$1 is still there"
}

expect_same_file() {
  cmp -s "$1" "$2" || fail "$2 is not $1"
}

# The program, its loader, the uninstaller and the shortcut, in the given install folder.
expect_installed() {
  local dir; dir="$(unix_path "$1")"
  expect_same_file "$QV_PROGRAM" "$dir/quorvanta-vpn.exe"
  expect_same_file "$QV_LOADER" "$dir/WebView2Loader.dll"
  [[ -f "$dir/uninstall.exe" ]] || fail "no uninstaller in $dir"
  [[ -f "$(start_menu)/Quorvanta VPN.lnk" ]] || fail "no Start-menu shortcut"
  expect_equal "uninstall entries" 1 "$(uninstall_entry_count)"
}

expect_log_line() {
  local log; log="$(unix_path "$1")/install.log"
  [[ -f "$log" ]] || fail "no install log"
  tr -d '\r' <"$log" | grep -qF -- "$2" || { cat "$log" >&2; fail "the install log lacks: $2"; }
}

uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# Reads the product's uninstall entry once; entry_value then gives one of its values
# (reg query prints "    NAME    REG_SZ    VALUE").
read_entry() {
  entry="$(wine_in_prefix reg query "$uninstall_root\\Quorvanta VPN" 2>/dev/null | tr -d '\r' || true)"
}

entry_value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$entry"; }

expect_entry_value() { expect_equal "uninstall entry $1" "$2" "$(entry_value "$1")"; }

# Entries of any name that show the product.
uninstall_entry_count() {
  wine_in_prefix reg query "$uninstall_root" /s 2>/dev/null | tr -d '\r' |
    grep -cE '^ *DisplayName +REG_SZ +Quorvanta VPN$' || true
}
