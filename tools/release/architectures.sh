# Every fact about each architecture a release builds, and the names of what it makes, in
# one place: sourced by tools/release/release (and its checks) and tools/release/verify.
# x64 and x86 are the Windows program; linux is the native one, built with the system's
# compiler for the machine's own architecture.

windows_archs=(x64 x86)
all_archs=(x64 x86 linux)
# The CMake toolchain file (cmake/NAME.cmake), the binutils' prefix and the compiler.
declare -A toolchain=([x64]=mingw-x86_64 [x86]=mingw-i686 [linux]=)
declare -A triple=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)
declare -A compiler=([x64]=x86_64-w64-mingw32-g++ [x86]=i686-w64-mingw32-g++ [linux]=g++)
# The program in a build tree.
declare -A program=([x64]=src/brantle.exe [x86]=src/brantle.exe [linux]=brantle)
# The packages' names end in the Windows name of the architecture.
declare -A windows_name=([x64]=win64 [x86]=win32)
# brantle.exe may not grow past this many bytes.
declare -A size_limit=([x64]=163840 [x86]=188416)
# What the exe's PE header and the installer's platform say.
declare -A pe_machine=([x64]=8664 [x86]=014c)
declare -A msi_platform=([x64]="x64;1033" [x86]="Intel;1033")
# The ELF machine of each uname -m the native tarball may be named after.
declare -A elf_machine=([x86_64]=003e [aarch64]=00b7 [i686]=0003)
# The packages whose versions change what a build is made of: the compilers, the binutils
# (and windres), zlib and the C runtime.
declare -A toolchain_packages=(
  [x64]="gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev"
  [x86]="gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev"
  [linux]="gcc g++ binutils libc6-dev libstdc++-12-dev zlib1g-dev")

# windows_arch NAME: the architecture whose packages NAME is of (brantle-V-win64.zip is
# x64's), or nothing.
windows_arch() {
  local base=${1%.*} arch
  for arch in "${windows_archs[@]}"; do
    [ "${base##*-}" != "${windows_name[$arch]}" ] || { echo "$arch"; return; }
  done
}

# output_names VERSION LOCAL: sets label, zip, msi (by architecture), deb, tarball and
# outputs, every name a release makes, with deb_version and deb_arch, the Debian
# package's. A local build is marked in each; its Debian version sorts below the
# release's, so the real one replaces it.
output_names() {
  local arch
  label=$1 deb_version=$1
  [ "$2" = no ] || { label="$1-local" deb_version="$1~local"; }
  declare -gA zip=() msi=()
  for arch in "${windows_archs[@]}"; do
    zip[$arch]="brantle-$label-${windows_name[$arch]}.zip" msi[$arch]="brantle-$label-${windows_name[$arch]}.msi"
  done
  outputs=("${zip[@]}" "${msi[@]}")
  deb_arch=$(dpkg --print-architecture)
  deb="brantle_${deb_version}_${deb_arch}.deb"
  tarball="brantle-$label-linux-$(uname -m).tar.gz"
  outputs+=("$deb" "$tarball" SHA256SUMS)
}
