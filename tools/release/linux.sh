# The native program's packages, for tools/release/release, sourced by it: a Debian package made
# with dpkg-deb from a staged tree and checked with lintian, and a tarball for other
# distributions. Each failure is one line through fail.

maintainer="The Brantle developers <brantle@users.noreply.invalid>"

# check_native PROGRAM OTHER_BUILD: the two builds are equal, stripped, and need only the
# C library and zlib (the C++ runtime is linked in).
check_native() {
  local program=$1 lib
  same_bytes "$program" "$2" "linux: the two builds differ"
  ! objdump -h "$program" | grep -q '\.debug\|\.symtab' || fail "linux: brantle still has symbols or debug sections"
  objdump -h "$program" >/dev/null 2>&1 || fail "linux: brantle is not a program objdump can read"
  for lib in $(objdump -p "$program" | awk '/NEEDED/ {print $2}'); do
    case "$lib" in
      libc.so.6|libm.so.6|libz.so.1|ld-linux*.so.*) ;;
      *) fail "linux: brantle needs $lib, which is not part of every distribution" ;;
    esac
  done
  echo "linux: brantle $(stat -c %s "$program") bytes, needs $(objdump -p "$program" | awk '/NEEDED/ {printf "%s ", $2}')"
}

# The libraries' packages and least versions, as dpkg-shlibdeps reads them from the
# program's symbols.
native_depends() { # PROGRAM
  local work="$stage/linux/shlibdeps" line
  mkdir -p "$work/debian"
  printf 'Source: brantle\n\nPackage: brantle\nArchitecture: any\n' >"$work/debian/control"
  cp "$1" "$work/brantle"
  line=$(cd "$work" && dpkg-shlibdeps -O -e brantle 2>"$stage/logs/shlibdeps.log") ||
    fail "linux: dpkg-shlibdeps cannot tell what brantle needs: $(tail -1 "$stage/logs/shlibdeps.log")"
  echo "${line#shlibs:Depends=}"
}

# package_linux PROGRAM: the Debian package and the tarball into $stage/out, each file
# dated at the commit's time, so that the same commit gives the same packages.
package_linux() {
  local program=$1 tree="$stage/linux/deb" doc epoch depends size
  epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || fail "cannot read the commit's time"
  depends=$(native_depends "$program")
  doc="$tree/usr/share/doc/brantle"
  install -D -m 0755 "$program" "$tree/usr/bin/brantle"
  install -d -m 0755 "$tree/usr/share/man/man1" "$doc" "$tree/DEBIAN"
  gzip -9n <"$root/docs/brantle.1" >"$tree/usr/share/man/man1/brantle.1.gz"
  # A package's changelog is in Debian's form; the project's own is in the sources.
  {
    echo "brantle ($deb_version) unstable; urgency=medium"
    echo
    echo "  * Brantle $version: its changes are in CHANGELOG.md in the sources."
    echo
    echo " -- $maintainer  $(LC_ALL=C date -R -u -d "@$epoch")"
  } | gzip -9n >"$doc/changelog.gz"
  {
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: brantle"
    echo
    echo "Files: *"
    echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$root/LICENSE" | head -1)"
    echo "License: Expat"
    sed -n '/^Permission is hereby granted/,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /'
  } >"$doc/copyright"
  chmod 0644 "$tree/usr/share/man/man1/brantle.1.gz" "$doc/changelog.gz" "$doc/copyright"
  size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
  cat >"$tree/DEBIAN/control" <<CONTROL
Package: brantle
Version: $deb_version
Architecture: $deb_arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: utils
Priority: optional
Description: send a homebrew program to a game console's loader
 Brantle sends one program file (DOL, ELF or ZIP) to the loader running on
 the console, over TCP or through a USB Gecko adapter, with the program's
 name and arguments; the same bytes as its Windows program sends.
CONTROL
  (cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
  find "$tree" -exec touch -h -d "@$epoch" {} +
  SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$tree" "$stage/out/$deb" \
    >"$stage/logs/deb.log" 2>&1 || fail "linux: dpkg-deb failed: $(tail -1 "$stage/logs/deb.log")"
  # lintian leaves files of its own in its TMPDIR: the stage's, which goes whole.
  mkdir "$stage/linux/lintian"
  TMPDIR="$stage/linux/lintian" lintian --fail-on error --tag-display-limit 0 "$stage/out/$deb" \
    >"$stage/logs/lintian.log" 2>&1 ||
    fail "linux: lintian finds errors in $deb: $(grep -m1 '^E:' "$stage/logs/lintian.log" || tail -1 "$stage/logs/lintian.log")"

  local folder="brantle-$label" plain="$stage/linux/tar"
  install -D -m 0755 "$program" "$plain/$folder/brantle"
  install -m 0644 "$root/docs/brantle.1" "$plain/$folder/brantle.1"
  install -m 0644 "$root/LICENSE" "$plain/$folder/LICENSE.txt"
  install -m 0644 "$root/docs/user-guide.md" "$plain/$folder/user-guide.md"
  find "$plain" -exec touch -h -d "@$epoch" {} +
  (cd "$plain" && tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu -cf - "$folder") |
    gzip -9n >"$stage/out/$tarball" || fail "linux: cannot write $tarball"
}
