#!/usr/bin/env bash
# The Debian package of the built tree: made as scripts/make_deb.sh makes it,
# its listing, its desktop files checked by the freedesktop and AppStream
# validators, lintian without errors, the drill file type recognised by a
# private MIME database, and the package unpacked with dpkg -x started
# offscreen: it must find its bundled files (no installation page), keep its
# data in the XDG data folder and end cleanly on SIGTERM; started again on a
# virtual X server, its window's class is the entry's StartupWMClass.
#   package_test.sh SOURCE_DIR BUILD_DIR APP_ID DRILL_MIME
set -uo pipefail
src="$1" build="$2" id="$3" mime="$4"

work="$(mktemp -d -t cvn3-package-XXXXXX)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
step() { echo "--- $* ($(($(date +%s) - start)) s)"; }
start=$(date +%s)

step "making the package"
deb="$(bash "$src/scripts/make_deb.sh" "$build" "$work/out" | tail -n 1)"
if [ ! -f "$deb" ]; then
  echo "FAIL: no package made"
  exit 1
fi
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends | sed 's/^/Depends: /'

step "the listing"
listing="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for path in \
  ./usr/bin/cvn3 \
  ./usr/share/corvalen3/common.dbx ./usr/share/corvalen3/common.dbz \
  ./usr/share/corvalen3/gm.sf2.copyright \
  ./usr/share/corvalen3/notes/C1.mp3 ./usr/share/corvalen3/notes/B6.mp3 \
  ./usr/share/corvalen3/notes/copyright \
  "./usr/share/applications/$id.desktop" \
  "./usr/share/icons/hicolor/48x48/apps/$id.png" \
  "./usr/share/icons/hicolor/128x128/apps/$id.png" \
  "./usr/share/icons/hicolor/256x256/apps/$id.png" \
  "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "./usr/share/mime/packages/$id.xml" \
  "./usr/share/metainfo/$id.metainfo.xml" \
  ./usr/share/man/man1/cvn3.1.gz \
  ./usr/share/doc/corvalen3/copyright ./usr/share/doc/corvalen3/changelog.gz; do
  grep -qxF -- "$path" <<<"$listing" || fail "the package lacks $path"
done
# The portable layout's data folder stays out of the package.
if grep -q '^\./usr/share/corvalen3/data' <<<"$listing"; then fail "the package holds a data folder"; fi
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print "FAIL: owned by " $2 ": " $NF; exit 1}' || failures=$((failures + 1))

step "unpacking"
x="$work/unpacked"
dpkg -x "$deb" "$x" || fail "dpkg -x failed"
share="$x/usr/share"

step "the desktop entry"
desktop="$share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry StartupWMClass)" = "$id" ] || fail "StartupWMClass is '$(entry StartupWMClass)', not $id"
[ "$(entry Icon)" = "$id" ] || fail "Icon is '$(entry Icon)', not $id"
[ "$(entry Exec | cut -d' ' -f1)" = "cvn3" ] || fail "Exec is '$(entry Exec)'"
grep -q "^MimeType=.*$mime;" "$desktop" || fail "the entry names no $mime"
grep -q '^Categories=.*Education;' "$desktop" && grep -q '^Categories=.*Music;' "$desktop" ||
  fail "Categories lack Education or Music"

step "the metadata"
appstreamcli validate --no-net --explain "$share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate: $share/metainfo/$id.metainfo.xml"
grep -q "<release version=\"$(dpkg-deb -f "$deb" Version)\"" "$share/metainfo/$id.metainfo.xml" ||
  fail "the metadata names no release of this version"

step "the icons"
for size in 48 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/$id.png"
  got="$(file -b "$png")"
  grep -q "^PNG image data, $size x $size," <<<"$got" || fail "$png: $got"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

step "the drill file type"
db="$work/mimedata"
mkdir -p "$db/mime/packages"
cp "$share/mime/packages/$id.xml" "$db/mime/packages/"
if ! XDG_DATA_DIRS="$db" update-mime-database "$db/mime" 2>"$work/mime.err" ||
  [ -s "$work/mime.err" ]; then
  fail "update-mime-database: $(cat "$work/mime.err")"
fi
# By name, and by the root node alone (a name the database does not know).
printf '<WJN>\n\t<info>\n\t\t<type>WJN</type>\n\t</info>\n</WJN>\n' >"$work/WJN1.cvn3"
cp "$work/WJN1.cvn3" "$work/drill.bin"
printf 'no drill\n' >"$work/other.bin"
for case in "WJN1.cvn3 $mime" "drill.bin $mime" "other.bin text/plain"; do
  set -- $case
  got="$(XDG_DATA_HOME="$db" XDG_DATA_DIRS="$db:/usr/share" gio info -a standard::content-type "$work/$1" |
    sed -n 's/^ *standard::content-type: //p')"
  [ "$got" = "$2" ] || fail "$1 is $got, not $2"
done

step "lintian"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
cat "$work/lintian.txt"
if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; fi

step "starting the unpacked program"
home="$work/home"
mkdir -p "$home/runtime" "$home/.local/share" "$home/.config"
chmod 700 "$home/runtime"
data="$home/.local/share/Corvalen 3"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$home" \
  XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_RUNTIME_DIR="$home/runtime" "$x/usr/bin/cvn3" >"$work/cvn3.out" 2>&1 &
pid=$!
# Past the installation check the administrator starts, logs the last user
# in and shows the home page in its tab.
log="$data/logs/debug_logs.txt"
started=""
for _ in $(seq 1 1200); do
  if [ -f "$log" ] && grep -q "(TCvnHome)" "$log" && grep -q "LoadUserTabs end" "$log"; then
    started=1
    break
  fi
  if [ -f "$log" ] && grep -q "Installation required" "$log"; then break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$started" ] || fail "the program did not start its administrator: $(tail -n 20 "$log" 2>/dev/null)"
grep -q "CVN3 started" "$log" 2>/dev/null || fail "no start in the data folder's log"
if grep -q "Installation required" "$log" 2>/dev/null; then
  fail "the program showed its installation page"
fi
[ ! -e "$share/corvalen3/data" ] || fail "the program made a portable data folder in the installation"
if grep -q "No icon in" "$log" 2>/dev/null; then fail "the program found no window icon"; fi

step "SIGTERM"
kill -TERM "$pid" 2>/dev/null
ended=""
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=1; break; fi
  sleep 0.1
done
if [ -z "$ended" ]; then
  fail "the program did not end within 10 s of SIGTERM"
else
  wait "$pid"
  code=$?
  [ "$code" -eq 0 ] || fail "the program ended with status $code after SIGTERM: $(tail -n 20 "$work/cvn3.out")"
fi
pid=""

step "the window's class on an X server"
# The desktop finds the entry (and its icon) of a window by its class.
got="$(env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$(dirname "$0")/window_class.sh" "$x/usr/bin/cvn3" "$id")"
echo "$got"
[ "$got" = "WM_CLASS(STRING) = \"cvn3\", \"$(entry StartupWMClass)\"" ] ||
  fail "the window's class does not match the entry's StartupWMClass"

step "done"
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package test passed"
