#!/usr/bin/env bash
# Builds GNU make for Windows (64-bit) from Debian's make-dfsg source with mingw-w64, as
# its build_w32.bat does with gcc: a test peer for running the guide's Makefile recipe as
# a Windows user runs it. Never shipped.
#   build.sh OUT   writes OUT/make.exe (kept: a second call does nothing)
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
[ -x "$out/make.exe" ] && exit 0
# Both architectures' recipe tests may ask at once: one builds, the other waits for it.
exec 9>"$out/.lock"
flock 9
[ -x "$out/make.exe" ] && exit 0
work="$out/work"
rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
# The source package from the Debian archive this machine is configured with, through a
# source list of this build's own.
python3 "$(dirname "${BASH_SOURCE[0]}")/source_list.py" >"$work/sources.list"
apt=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
apt-get "${apt[@]}" update >"$work/update.log" 2>&1 ||
  { echo "gnumake: apt-get update failed: $(tail -1 "$work/update.log")" >&2; exit 1; }
(cd "$work" && apt-get "${apt[@]}" source --download-only make-dfsg >"$work/source.log" 2>&1) ||
  { echo "gnumake: cannot fetch make-dfsg's source: $(tail -1 "$work/source.log")" >&2; exit 1; }
tar -xzf "$work"/make-dfsg_*.orig.tar.gz -C "$work"
src=$(ls -d "$work"/make-dfsg-*/)
cd "$src"
if [ -f src/config.h.W32.template ]; then
  version=$(sed -n 's/^AC_INIT(\[GNU make\],\[\([^]]*\)\].*/\1/p' configure.ac)
  sed -e "s,%VERSION%,$version,g" -e "s,%PACKAGE%,make,g" src/config.h.W32.template >src/config.h
else
  cp src/config.h.W32 src/config.h
fi
cp lib/glob.in.h lib/glob.h
cp lib/fnmatch.in.h lib/fnmatch.h
files=(ar arscan commands default dir expand file function getopt getopt1 guile hash implicit job load loadapi
       main misc output read remake remote-stub rule signame strcache variable version vpath w32/pathstuff
       w32/w32os w32/compat/posixfcn w32/subproc/misc w32/subproc/sub_proc w32/subproc/w32err)
sources=("${files[@]/#/src/}" lib/fnmatch lib/glob lib/getloadavg)
x86_64-w64-mingw32-gcc -O2 -mthreads -std=gnu99 -w -I src -I lib -I src/w32/include -DWINDOWS32 -DHAVE_CONFIG_H \
  "${sources[@]/%/.c}" -o "$out/make.exe.part" -static -ladvapi32 -luser32
mv "$out/make.exe.part" "$out/make.exe"
rm -rf "$work"
