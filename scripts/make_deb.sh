#!/usr/bin/env bash
# Makes the Debian package of a built tree: installs the tree (stripped) into
# a staging folder under /usr, computes the libraries' packages with
# dpkg-shlibdeps and writes the package.
#   scripts/make_deb.sh BUILD_DIR OUT_DIR   -> OUT_DIR/corvalen3_<version>_<arch>.deb
# The package's path is printed last.
set -euo pipefail
umask 022
if [ $# -ne 2 ]; then
  echo "usage: scripts/make_deb.sh BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "make_deb: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f "$build/package/control" ] || { echo "make_deb: $build is no configured build" >&2; exit 1; }

work="$(mktemp -d -t cvn3-deb-XXXXXX)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null

# dpkg-shlibdeps reads the package names from a source tree's control file.
mkdir -p "$work/src/debian"
printf 'Source: corvalen3\n\nPackage: corvalen3\nArchitecture: any\n' >"$work/src/debian/control"
shlibs="$(cd "$work/src" && dpkg-shlibdeps -O -e"$root/usr/bin/cvn3" 2>/dev/null)"
depends="${shlibs#shlibs:Depends=}"
[ -n "$depends" ] && [ "$depends" != "$shlibs" ] || { echo "make_deb: dpkg-shlibdeps found no libraries" >&2; exit 1; }

size="$(du -sk --apparent-size "$root/usr" | cut -f1)"
mkdir -p "$root/DEBIAN"
sed -e "s|@INSTALLED_SIZE@|$size|" -e "s|@SHLIBS_DEPENDS@|$depends|" \
  "$build/package/control" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb="$out/$(cat "$build/package/name")"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
