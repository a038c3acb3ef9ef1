#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a
# packager see: the files, the desktop entry, the AppStream metainfo, the man
# pages and the programs. Then builds the two Debian packages, checks them
# with lintian and their dependencies, and installs them into a throwaway
# root, where the programs must run.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^#define KESTROVE_VERSION_FULL "\(.*\)"$/\1/p' "$build/generated/KestroveVersion.h")

# A build that is not finished (the run command's builds the window alone)
# installs nothing at all, and says how to finish it.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
(cd "$source_dir" && cmake --preset window -B "$work/unfinished" >/dev/null)
if said=$(cmake --install "$work/unfinished" --prefix "$work/half" 2>&1); then
  fail "an unfinished build installed"
fi
# (CMake folds the message: its lines are joined first.)
tr -s ' \n' '  ' <<<"$said" | grep -q "Nothing was installed: the build in $work/unfinished is not finished" ||
  fail "an unfinished build's install says: $said"
[ ! -e "$work/half" ] || fail "an unfinished build installed: $(cd "$work/half" && find . -type f)"
rm -rf "$work/unfinished"

cmake --install "$build" --prefix "$work/usr" >/dev/null
prefix=$work/usr
window=(
  bin/kestrove
  share/applications/kestrove.desktop
  share/metainfo/org.kestrove.Kestrove.metainfo.xml
  share/icons/hicolor/16x16/apps/kestrove.png share/icons/hicolor/32x32/apps/kestrove.png
  share/icons/hicolor/48x48/apps/kestrove.png share/icons/hicolor/256x256/apps/kestrove.png
  share/icons/hicolor/scalable/apps/kestrove.svg
  share/man/man1/kestrove.1.gz
  share/doc/kestrove/copyright share/doc/kestrove/changelog.gz share/doc/kestrove/README.md
  share/doc/kestrove/docs/screenshot.png share/doc/kestrove/bench/README.md
)
names=(
  bin/kestrove-names share/man/man1/kestrove-names.1.gz
  share/doc/kestrove-names/copyright share/doc/kestrove-names/changelog.gz
)
for f in "${window[@]}" "${names[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
for size in 16 32 48 256; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/kestrove.png" | grep -q "$size x $size" ||
    fail "icon ${size}x${size} has the wrong size"
done
# Every file the installed README links to is installed beside it.
for link in $(grep -o '](\([^)h#][^)]*\))' "$prefix/share/doc/kestrove/README.md" | sed 's/^](\(.*\))$/\1/'); do
  [ -f "$prefix/share/doc/kestrove/$link" ] || fail "the installed README links to $link"
done

desktop=$prefix/share/applications/kestrove.desktop
desktop-file-validate "$desktop"
grep -qx 'Categories=Development;' "$desktop" || fail "desktop entry categories"
! grep -q '^MimeType=' "$desktop" || fail "the desktop entry offers files to a program that reads no arguments"
metainfo=$prefix/share/metainfo/org.kestrove.Kestrove.metainfo.xml
appstreamcli validate --no-net --no-color "$metainfo" >/dev/null ||
  { appstreamcli validate --no-net "$metainfo"; fail "metainfo"; }
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo release version"
for page in kestrove kestrove-names; do
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "\"Kestrove $version\"" || fail "man page $page: version"
  out=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -Tutf8 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man page $page: $out"
done

"$prefix/bin/kestrove-names" --version | grep -qx "kestrove-names $version" || fail "kestrove-names --version"
# The installed window program starts and keeps running until it is stopped.
status=0
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/kestrove" \
  >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "kestrove ended by itself with status $status"

# The packages.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
window_deb=$(ls "$work"/package/kestrove_*.deb)
names_deb=$(ls "$work"/package/kestrove-names_*.deb)
[ "$(dpkg-deb -f "$window_deb" Package)" = kestrove ] || fail "window package name"
[ "$(dpkg-deb -f "$names_deb" Package)" = kestrove-names ] || fail "command-line package name"
window_contents=$(dpkg-deb -c "$window_deb")
names_contents=$(dpkg-deb -c "$names_deb")
for f in "${window[@]}"; do
  grep -q "\./usr/$f\$" <<<"$window_contents" || fail "not in the window package: $f"
done
for f in "${names[@]}"; do
  grep -q "\./usr/$f\$" <<<"$names_contents" || fail "not in the command-line package: $f"
done
# Each package has its own synopsis, and its long text is its own too.
for deb in "$window_deb" "$names_deb"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version is not $version"
done
# (Whole fields read first: a reader that stops early would end dpkg-deb
# with SIGPIPE, which pipefail reports as a failure.)
window_description=$(dpkg-deb -f "$window_deb" Description)
names_description=$(dpkg-deb -f "$names_deb" Description)
window_synopsis=${window_description%%$'\n'*}
names_synopsis=${names_description%%$'\n'*}
[ "$window_synopsis" != "$names_synopsis" ] || fail "both packages say: $window_synopsis"
[[ $window_synopsis == *"in a window" ]] || fail "the window package's synopsis: $window_synopsis"
[[ $names_synopsis == *"on the command line" ]] ||
  fail "the command-line package's synopsis: $names_synopsis"
[[ $names_description == *"in table order; with"* ]] ||
  fail "a semicolon of the command-line package's description is gone"
# The metainfo declares only programs its package ships.
for binary in $(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo"); do
  grep -q "\./usr/bin/$binary\$" <<<"$window_contents" ||
    fail "the metainfo declares $binary, which the window package does not ship"
done
window_depends=$(dpkg-deb -f "$window_deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 qt6-qpa-plugins libc6; do
  grep -q "$dep" <<<"$window_depends" || fail "the window package does not depend on $dep: $window_depends"
done
names_depends=$(dpkg-deb -f "$names_deb" Depends)
grep -q libc6 <<<"$names_depends" || fail "the command-line package names no libraries: $names_depends"
! grep -qi qt <<<"$names_depends" || fail "the command-line package pulls in Qt: $names_depends"

# lintian: no errors and no warnings.
for deb in "$window_deb" "$names_deb"; do
  # lintian leaves its cache files behind: in the work folder.
  tags=$(TMPDIR=$work lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$tags" ] || fail "lintian on $(basename "$deb"): $tags"
done

# Installed into a throwaway root of their own: the files land and run.
if [ "$(id -u)" -eq 0 ]; then
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg --root="$root" --force-depends --force-script-chrootless -i "$names_deb" "$window_deb" \
    >/dev/null 2>&1 || fail "dpkg would not install the packages"
  installed=$(dpkg --root="$root" -s kestrove kestrove-names | grep -c '^Status: install ok installed')
  [ "$installed" -eq 2 ] || fail "dpkg does not list both packages as installed"
  "$root/usr/bin/kestrove-names" --version | grep -qx "kestrove-names $version" ||
    fail "the installed kestrove-names does not run"
  dpkg --dry-run -i "$window_deb" "$names_deb" >/dev/null || fail "dpkg would not install them here"
fi
echo "installed files, desktop entry, metainfo, man pages, packages and lintian: ok"
