#!/usr/bin/env bash
# The install as a user gets it: `cmake --install` into a staging folder
# (DESTDIR) with the prefix /usr, the layout checked, then the installed
# programs run from a folder outside the build tree, as a user with a fresh
# home: cadenza starts offscreen on the installed demo and loads the
# installed plug-ins, cadenza-genwave builds a sequence of the demo,
# cadenza-sim answers --help and --version; a fresh user saves the demo
# with Save As through the real dialogs. Nothing is written into the
# installed folders.
#
#   installed_program_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/cadenza-install-XXXXXX")
program=
xvfb=
cleanup() {
  if [ -n "$program" ]; then kill -KILL "$program" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
stage=$root/stage
usr=$stage/usr
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$root/install.log"

# ---- the layout
for f in bin/cadenza bin/cadenza-genwave bin/cadenza-sim; do
  [ -x "$usr/$f" ] || fail "$f is not installed"
done
plugins=()
for so in "$build"/Plugins/*.so; do plugins+=("$(basename "$so")"); done
[ ${#plugins[@]} -ge 5 ] || fail "only ${#plugins[@]} plug-ins in $build/Plugins"
[ "$(cd "$usr/lib/cadenza/plugins" && ls ./*.so | sed 's|^\./||')" = "$(printf '%s\n' "${plugins[@]}")" ] ||
  fail "lib/cadenza/plugins does not hold the build's plug-ins"
desktop-file-validate "$usr/share/applications/cadenza.desktop" || fail "the desktop entry is not valid"
# The AppStream metadata: valid (without the network), named after its id,
# and launching the installed desktop entry.
metainfo=$(ls "$usr/share/metainfo/")
[ "$metainfo" = "$(xmllint --xpath 'string(/component/id)' "$usr/share/metainfo/$metainfo").metainfo.xml" ] ||
  fail "share/metainfo holds $metainfo, not one file named after its id"
launches=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$usr/share/metainfo/$metainfo")
[ -f "$usr/share/applications/$launches" ] || fail "the metadata launches '$launches', which is not installed"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$metainfo" >"$root/appstream.out" 2>&1 ||
    fail "the AppStream metadata is not valid: $(cat "$root/appstream.out")"
else
  echo "appstreamcli is not installed: the AppStream metadata's validation is skipped"
fi
png=$usr/share/icons/hicolor/48x48/apps/cadenza.png
# PNG signature, then the IHDR width and height (big-endian 48, 48).
[ "$(od -An -tx1 -N24 "$png" | tr -d ' \n')" = "89504e470d0a1a0a0000000d4948445200000030""00000030" ] ||
  fail "the 48 px icon is not a 48 x 48 PNG"
xmllint --noout "$usr/share/icons/hicolor/scalable/apps/cadenza.svg" || fail "the scalable icon is no SVG"
cmp -s "$usr/share/cadenza/examples/demo/Projects/Demo.prj" "$(dirname "$0")/../../examples/demo/Projects/Demo.prj" ||
  fail "the demo project is not installed"

# Each program: --version from the project's version, --help exits 0 and
# writes nothing, and the manual page names every option of the help.
work=$root/work
mkdir -p "$work" "$root/home" "$root/run"
chmod 700 "$root/run"
for name in cadenza cadenza-genwave cadenza-sim; do
  [ "$(cd "$work" && "$usr/bin/$name" --version)" = "$name $version" ] || fail "$name --version"
  help=$(cd "$work" && "$usr/bin/$name" --help) || fail "$name --help did not exit 0"
  [ -z "$(ls -A "$work")" ] || fail "$name --help wrote into the working folder"
  page=$(zcat "$usr/share/man/man1/$name.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null)
  grep -q "^NAME" <<<"$page" || fail "$name.1 has no NAME section"
  for option in $(grep -oE -- '--[a-z0-9-]+' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "$name.1 does not name $option"
  done
  # EXIT STATUS as the reader sees it: every code of the help's "Exit
  # status:" a bold tag of its own, its text beside it in plain type (groff
  # draws bold as "c<BS>c").
  codes=$(sed -n '/^Exit status:$/,/^$/p' <<<"$help" | grep -E '^  [0-9]+ ' || true)
  [ -n "$codes" ] || fail "$name --help lists no exit status"
  drawn=$(zcat "$usr/share/man/man1/$name.1.gz" | groff -man -Tascii -P-c 2>/dev/null)
  exits=$(paste -d '\n' <(sed 's/.\x08//g' <<<"$drawn") <(cat <<<"$drawn") |
    awk 'NR % 2 { plain = $0; next } plain == "EXIT STATUS" { on = 1; next } plain ~ /^[^ ]/ { on = 0 } on')
  while read -r code word _; do
    [ -n "$code" ] || continue
    bold=$(sed 's/./&\x08&/g' <<<"$code")
    grep -q "^ \+$bold \+$word" <<<"$exits" || fail "$name.1: exit status $code is not a tag of its own: $(cat -v <<<"$exits")"
  done <<<"$codes"
done

# ---- the installed program on the installed demo, from a folder of the user's
snapshot() { (cd "$stage" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(snapshot)
demo=$usr/share/cadenza/examples/demo/Projects/Demo.prj
mkdir -p "$root/home/Cadenza"
printf '[PRG]\r\nLastPrj = "%s"\r\n' "$demo" >"$root/home/Cadenza/settings.ini"
(cd "$work" && exec env HOME="$root/home" XDG_RUNTIME_DIR="$root/run" QT_QPA_PLATFORM=offscreen \
  CADENZA_UNATTENDED=1 "$usr/bin/cadenza" --dstartup --no-screen-test >"$root/cadenza.out" 2>"$root/cadenza.err") &
program=$!
for _ in $(seq 1 1200); do
  grep -q -- "--- Startup complete ---" "$root/cadenza.out" 2>/dev/null && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
grep -q -- "--- Startup complete ---" "$root/cadenza.out" || fail "no start-up: $(cat "$root/cadenza.err")"
kill -TERM "$program"
status=0
wait "$program" || status=$?
program=
[ "$status" -eq 0 ] || fail "cadenza ended with status $status: $(cat "$root/cadenza.err")"
log=$root/cadenza.err
grep -qF "Searching for plugins under $usr/lib/cadenza/plugins..." "$log" || fail "plug-ins not searched: $(cat "$log")"
for so in "${plugins[@]}"; do
  grep -A1 -F "Found module $usr/lib/cadenza/plugins/$so," "$log" | grep -q "loaded as '" || fail "$so not loaded"
done
grep -qF "Loading project file '$demo'" "$log" || fail "the demo was not loaded"
if grep -qE "Failed to load project|\[message\]" "$log"; then fail "start-up failure: $(cat "$log")"; fi
grep -q "^SavePrjOnExit = " "$root/home/Cadenza/settings.ini" || fail "the settings were not saved in the home"

# ---- a fresh user's first Save As, through the real dialogs on a virtual X
# server (tests/install/xkeys.py types as a user would): File > Load Project
# opens the installed demo, File > Save Project As proposes its name in
# ~/Cadenza/Projects/, which the start-up made; Return takes the proposal.
if ! command -v Xvfb >/dev/null ||
  ! python3 -c 'import ctypes.util as u, sys; sys.exit(not (u.find_library("X11") and u.find_library("Xtst")))'; then
  echo "skipped: the first Save As through the real dialogs needs Xvfb, libX11 and libXtst"
else
  fresh=$root/fresh
  mkdir -p "$fresh"
  display=90
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${display}" ] && break
    sleep 0.1
  done
  (cd "$work" && exec env HOME="$fresh" XDG_RUNTIME_DIR="$root/run" DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
    "$usr/bin/cadenza" --dstartup --no-screen-test >"$root/fresh.out" 2>"$root/fresh.err") &
  program=$!
  for _ in $(seq 1 1200); do
    grep -q -- "--- Startup complete ---" "$root/fresh.out" 2>/dev/null && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  grep -q -- "--- Startup complete ---" "$root/fresh.out" || fail "no start-up on X: $(cat "$root/fresh.err")"
  title="Torvane Q7 Cadenza"
  DISPLAY=":$display" timeout 120 python3 "$(dirname "$0")/xkeys.py" \
    focus "$title" key alt+f sleep 0.5 key Down key Return \
    focus "Load Project File" type "$demo" sleep 0.5 key Return gone "Load Project File" \
    focus "$title (Demo.prj)" key alt+f sleep 0.5 key Down key Down key Down key Return \
    focus "Save Project File" sleep 0.5 key Return gone "Save Project File" >"$root/xkeys.out" 2>&1 ||
    fail "the first Save As: $(cat "$root/xkeys.out") $(ls -R "$fresh")"
  for _ in $(seq 1 100); do
    [ -s "$fresh/Cadenza/Projects/Demo.prj" ] && break
    sleep 0.1
  done
  kill -TERM "$program"
  status=0
  wait "$program" || status=$?
  program=
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  [ "$status" -eq 0 ] || fail "cadenza on X ended with status $status: $(cat "$root/fresh.err")"
  for d in Projects Waveforms Temp; do [ -d "$fresh/Cadenza/$d" ] || fail "~/Cadenza/$d was not made"; done
  grep -q '<SEQUENCE name="Search"' "$fresh/Cadenza/Projects/Demo.prj" ||
    fail "Save As did not write ~/Cadenza/Projects/Demo.prj: $(ls -R "$fresh/Cadenza")"
  grep -qF "LastPrj = \"$fresh/Cadenza/Projects/Demo.prj\"" "$fresh/Cadenza/settings.ini" ||
    fail "LastPrj does not name the saved file: $(cat "$fresh/Cadenza/settings.ini")"
fi

# ---- one sequence of the installed demo with the installed cadenza-genwave
(cd "$work" && env HOME="$root/home" TMPDIR="$root" "$usr/bin/cadenza-genwave" --project "$demo" --sequence Search \
  --out "$root/out/search.wv" >"$root/genwave.out" 2>&1) || fail "cadenza-genwave: $(cat "$root/genwave.out")"
[ "$(head -c 19 "$root/out/search.wv")" = "{TYPE: Kaldra-WV,0}" ] || fail "no waveform file"
grep -qF "Searching for plugins under $usr/lib/cadenza/plugins..." "$root/genwave.out" ||
  fail "cadenza-genwave did not use the installed plug-ins"
[ "$(cd "$work" && "$usr/bin/cadenza-sim" --help | head -c 26)" = "usage: cadenza-sim --port " ] ||
  fail "cadenza-sim --help"

[ "$(snapshot)" = "$before" ] || fail "the installed folders changed: $(diff <(echo "$before") <(snapshot))"
[ -z "$(ls -A "$work")" ] || fail "the programs wrote into the working folder: $(ls -A "$work")"
echo "installed layout, program, first Save As, cadenza-genwave and cadenza-sim: ok"
