#!/usr/bin/env bash
# The Debian package as `make package` makes it (CPack's DEB generator, into
# a folder of its own): its name, its file list (the install's layout under
# /usr, nothing else), its dependencies (the run-time libraries found by
# dpkg-shlibdeps and the Qt platform plug-ins), each a package apt knows, its
# copyright and changelog as Debian reads them, and lintian's verdict: no
# error (lintian is skipped, and says so, where it is not installed).
#
#   debian_package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/cadenza-package-XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || fail "cpack: $(cat "$out/cpack.log")"
deb=$out/cadenza_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$out")"

[ "$(dpkg-deb -f "$deb" Package)" = cadenza ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
expected=$(
  printf '%s\n' ./usr/bin/cadenza ./usr/bin/cadenza-genwave ./usr/bin/cadenza-sim \
    ./usr/share/applications/cadenza.desktop ./usr/share/doc/cadenza/README.md \
    ./usr/share/doc/cadenza/copyright ./usr/share/doc/cadenza/changelog.gz \
    ./usr/share/icons/hicolor/48x48/apps/cadenza.png ./usr/share/icons/hicolor/scalable/apps/cadenza.svg \
    ./usr/share/man/man1/cadenza.1.gz ./usr/share/man/man1/cadenza-genwave.1.gz ./usr/share/man/man1/cadenza-sim.1.gz \
    ./usr/share/metainfo/org.cadenza_pulsedesign.cadenza.metainfo.xml ./usr/share/lintian/overrides/cadenza
  for so in "$build"/Plugins/*.so; do echo "./usr/lib/cadenza/plugins/$(basename "$so")"; done
  (cd "$(dirname "$0")/../../examples" && find demo -type f -printf './usr/share/cadenza/examples/%p\n')
)
[ "$files" = "$(sort <<<"$expected")" ] || fail "file list: $(diff <(sort <<<"$expected") <(echo "$files"))"

# The libraries the programs link, by their Debian packages, and what the
# program loads by name.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/([^)]*)//g; s/[|,]/\n/g' <<<"$depends" | tr -d ' ')
for package in libqt6widgets6 libqt6gui6 libqt6core6 libqt6network6 libpugixml1v5 libzip4 libtirpc3 libfftw3-single3 libstdc++6 \
  libc6 qt6-qpa-plugins; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
for package in $names; do
  apt-cache show "$package" >/dev/null 2>&1 || fail "Depends names $package, which apt does not know"
done

# The copyright file in the machine-readable form; the changelog with this
# version first, compressed as Debian's tools do (gzip -9n: no name, no time,
# the maximum compression), so that the same text gives the same bytes.
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
doc=$out/root/usr/share/doc/cadenza
# The stripped programs and plug-ins without the compiler's notes; the data
# beside them byte for byte as in the source tree.
for elf in "$out"/root/usr/bin/* "$out"/root/usr/lib/cadenza/plugins/*.so; do
  readelf -S "$elf" | grep -qE '\.comment|\.symtab| \.note ' && fail "$(basename "$elf") keeps symbols or notes"
done
src=$(dirname "$0")/../..
cmp -s "$doc/README.md" "$src/README.md" || fail "README.md differs from the source's"
cmp -s "$doc/copyright" "$src/packaging/copyright" || fail "copyright differs from the source's"
(cd "$src/examples" && find demo -type f) | while read -r f; do
  cmp -s "$out/root/usr/share/cadenza/examples/$f" "$src/examples/$f" || fail "$f differs from the source's"
done
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not machine-readable: $(head -n 1 "$doc/copyright")"
grep -qE '^Files: \*$' "$doc/copyright" && grep -qE '^License: .' "$doc/copyright" || fail "copyright names no files or licence"
[ "$(od -An -tx1 -N9 "$doc/changelog.gz" | tr -d ' \n')" = 1f8b08000000000002 ] ||
  fail "changelog.gz is not gzip -9n: $(od -An -tx1 -N10 "$doc/changelog.gz")"
changelog=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - 2>&1) || fail "changelog: $changelog"
[ "$(sed -n 's/^Version: //p' <<<"$changelog")" = "$version" ] || fail "the changelog's first entry is not $version: $changelog"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$(sed -n 's/^Maintainer: //p' <<<"$changelog")" ] ||
  fail "Maintainer $(dpkg-deb -f "$deb" Maintainer) is not the changelog's"

# lintian, as pedantic as it goes: any E: tag fails; the others are shown.
if command -v lintian >/dev/null; then
  status=0
  tags=$(lintian --pedantic -I -E "$deb" 2>"$out/lintian.err") || status=$?
  grep -q '^E: ' <<<"$tags" && fail "lintian: $tags"
  [ "$status" -eq 0 ] || fail "lintian ended with status $status: $tags $(cat "$out/lintian.err")"
  [ -z "$tags" ] || echo "lintian: $tags"
else
  echo "lintian is not installed: the package's lintian check is skipped"
fi
echo "package $(basename "$deb"): files, dependencies, copyright, changelog and lintian ok"
