# Reading fixed fields of binary files in the shell checks (sourced, not run). Each file is
# read by one od; its fields then come from an array, without starting more processes.
#   load_bytes FILE [COUNT]       the first COUNT bytes (all by default) into the array BYTES
#   u8/u16le/u32le/u32be OFFSET   the unsigned number at OFFSET of BYTES, into REPLY
#   png_kind [OFFSET]             "PNG <width>x<height> <bit depth>/<colour type>" of the PNG
#                                 starting at OFFSET of BYTES, or "not PNG", into REPLY

load_bytes() {
  local count=()
  [[ -n "${2:-}" ]] && count=(-N "$2")
  BYTES=()
  read -r -d '' -a BYTES < <(od -An -v -tu1 "${count[@]}" "$1") || true
}
u8() { REPLY=$((BYTES[$1])); }
u16le() { REPLY=$((BYTES[$1] | BYTES[$1 + 1] << 8)); }
u32le() { REPLY=$((BYTES[$1] | BYTES[$1 + 1] << 8 | BYTES[$1 + 2] << 16 | BYTES[$1 + 3] << 24)); }
u32be() { REPLY=$((BYTES[$1] << 24 | BYTES[$1 + 1] << 16 | BYTES[$1 + 2] << 8 | BYTES[$1 + 3])); }

png_kind() {
  local at="${1:-0}" width
  if [[ "${BYTES[*]:$at:16}" != "137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82" ]]; then
    REPLY="not PNG"
    return
  fi
  u32be $((at + 16)); width=$REPLY
  u32be $((at + 20))
  REPLY="PNG ${width}x$REPLY $((BYTES[at + 24]))/$((BYTES[at + 25]))"
}
