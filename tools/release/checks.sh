# The checks of the exes that ship, for tools/release/release, sourced by it (and by its tests,
# which plant exes that must fail them). Each failure is one line through fail.

source "$(dirname "${BASH_SOURCE[0]}")/architectures.sh"

# same_bytes A B WHAT: two builds, or the same build signed twice, must be one file.
same_bytes() {
  cmp -s "$1" "$2" || fail "$3"
}

# check_exe ARCH EXE OTHER_BUILD: the two builds are equal, and the exe is stripped,
# hardened, within its size and imports system DLLs only.
check_exe() {
  local arch=$1 exe=$2 t=${triple[$1]} headers sections symbols flag dll wanted size
  same_bytes "$exe" "$3" "$arch: the two builds differ"
  headers=$("$t-objdump" -p "$exe")
  sections=$("$t-objdump" -h "$exe")
  # Counted into a variable: a pipe into grep -q would end objdump early, and its
  # SIGPIPE would decide the check.
  symbols=$("$t-objdump" -t "$exe" | grep -c '^\[' || true)
  [ "$symbols" -eq 0 ] || fail "$arch: brantle.exe still has a symbol table ($symbols symbols)"
  ! grep -q '\.debug' <<<"$sections" || fail "$arch: brantle.exe still has debug sections"
  grep -q ' \.reloc ' <<<"$sections" || fail "$arch: brantle.exe has lost its relocations"
  wanted="DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE"
  [ "$arch" = x86 ] || wanted="$wanted HIGH_ENTROPY_VA"
  for flag in $wanted; do
    grep -qw "$flag" <<<"$headers" || fail "$arch: brantle.exe is not marked $flag"
  done
  if [ "$arch" = x86 ]; then
    grep -q 'large address aware' <<<"$headers" || fail "x86: brantle.exe is not large-address aware"
  fi
  for dll in $(awk '/DLL Name:/ {print $3}' <<<"$headers"); do
    case "${dll,,}" in
      kernel32.dll|user32.dll|advapi32.dll|ws2_32.dll|msvcrt.dll) ;;
      *) fail "$arch: brantle.exe imports $dll, which is not a system DLL" ;;
    esac
  done
  size=$(stat -c %s "$exe")
  [ "$size" -le "${size_limit[$arch]}" ] || fail "$arch: brantle.exe is $size bytes, over its ${size_limit[$arch]}"
  echo "$arch: brantle.exe $size bytes ($((size / 1024)) KiB), imports $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$headers")"
}
