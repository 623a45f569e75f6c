#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_install.sh CHECK BUILD_DIR WORK_DIR VERSION FIGURES: one check of the installed
# game. FIGURES is tests/support/RaceFigures.h (the demo record's size), written with the
# demo's own header (its finish) by scripts/rerecord.
#   relocated  install with --strip, move the tree, race the demo headless from another
#              folder with only PATH and HOME set; no build or prefix path in the files;
#              the desktop entry rewritten for the new place launches the game under Xvfb
#   metadata   desktop entry, AppStream metainfo, manual pages and icons
#   package    cpack -G DEB: file list, section, dependencies, lintian --pedantic without
#              a tag, and the same bytes from a second run
set -uo pipefail
check=$1 build=$(cd "$2" && pwd) work=$3 version=$4 figures=$5
source=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# PNG width and height from the IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }

case $check in
relocated)
  moved=$work/elsewhere/zorvane
  mkdir -p "$work/elsewhere" "$work/home" "$work/cwd"
  mv "$prefix" "$moved"
  programs="zorvane zorvane-record zorvane-track zorvane-bar"
  # The board, where its libraries let it be built.
  [[ -x $build/zorvane-board ]] && programs+=" zorvane-board"
  for p in $programs; do
    [[ -f $moved/games/$p && ! -L $moved/games/$p ]] || fail "games/$p is not installed"
    [[ -L $moved/bin/$p && $(readlink "$moved/bin/$p") == ../games/$p ]] ||
      fail "bin/$p is not a link to ../games/$p"
  done
  [[ -f $moved/lib/zorvane/libzorvane.so ]] || fail "lib/zorvane/libzorvane.so is not installed"
  # Nothing may point back at the build tree or the prefix it was installed to.
  for f in "$moved"/games/* "$moved"/lib/zorvane/*; do
    if grep -qaF -e "$build" -e "$prefix" "$f"; then fail "$f holds a build or install path"; fi
  done
  cd "$work/cwd" || exit 1
  # From games/, as a Debian menu starts it.
  env -i PATH="$moved/games:/usr/bin:/bin" HOME="$work/home" \
    zorvane --demo --headless --screenshot "last:finish.png" >"$work/demo.out" 2>"$work/demo.err"
  status=$?
  if ((status != 0)); then
    fail "the moved tree's demo exited $status: $(tail -n 3 "$work/demo.err")"
  else
    pass "the moved tree raced the demo"
  fi
  # The shipped tracks are found in the moved tree, and one of them races its own demo.
  tracks=$(env -i PATH="$moved/games:/usr/bin:/bin" HOME="$work/home" zorvane --list-tracks 2>&1)
  if [[ $(grep -c ' par ' <<<"$tracks") == 5 ]] &&
     env -i PATH="$moved/games:/usr/bin:/bin" HOME="$work/home" \
       zorvane --demo --headless --gl null --track harbour >/dev/null 2>"$work/track.err"; then
    pass "the moved tree lists five tracks and races one"
  else
    fail "the moved tree's tracks: $tracks $(tail -n 2 "$work/track.err" 2>/dev/null)"
  fi
  # The demo keeps its record in a folder of its own, beside the player's.
  record=$work/home/.local/share/zorvane/demo/track1.tim
  [[ -f finish.png ]] || fail "no finish screenshot in the working folder"
  if [[ -f $record ]]; then
    size=$(stat -c %s "$record")
    want=$(sed -n 's/.*kDemoRecordBytes = \([0-9]*\);.*/\1/p' "$figures")
    [[ $size == "$want" ]] ||
      fail "the record is $size bytes, not the ${want:-?} of $figures (scripts/rerecord writes it)"
    # Through the bin/ links, as a prefix on PATH runs the tools.
    report=$(env -i PATH="$moved/bin:/usr/bin:/bin" HOME="$work/home" zorvane-record "$record")
    # The crossing of the demo's header to a hundredth of a second, in m:ss:mmm.
    raw=$(sed -n 's/^# finish .*; record finish raw \([0-9]*\)$/\1/p' "$build/app/demo.keys")
    crossing=$(awk -v raw="$raw" 'BEGIN { ms = int(raw * 1000 / 65536); printf "%d:%02d:%02d", int(ms / 60000), int(ms / 1000) % 60, int(ms % 1000 / 10) }')
    grep -qE "^finish( crossing)? +$crossing" <<<"$report" ||
      fail "zorvane-record says: $report; expected the finish crossing ${crossing}x of $build/app/demo.keys (scripts/rerecord writes it)"
    # The installed tool finds the track in the moved tree's share/zorvane by itself.
    if env -i PATH="$moved/bin:/usr/bin:/bin" HOME="$work/home" zorvane-record "$record" --map race.png \
         >"$work/map.out" 2>&1 && [[ $(png_size race.png) == 1280x880 ]]; then
      pass "the moved tree's zorvane-record drew the race map"
    else
      fail "zorvane-record --map: $(cat "$work/map.out")"
    fi
  else
    fail "no demo record in \$HOME/.local/share/zorvane/demo"
  fi
  # Every program answers --help and --version on standard output, with status 0.
  for p in $programs; do
    out=$(env -i PATH="$moved/bin:/usr/bin:/bin" "$p" --version 2>"$work/err")
    [[ $? == 0 && $out == "$p $version" && ! -s $work/err ]] || fail "$p --version says '$out' $(cat "$work/err")"
    out=$(env -i PATH="$moved/bin:/usr/bin:/bin" "$p" --help 2>"$work/err")
    [[ $? == 0 && $out == *"--version"* && ! -s $work/err ]] || fail "$p --help: $(head -n 2 <<<"$out") $(cat "$work/err")"
    out=$(env -i PATH="$moved/bin:/usr/bin:/bin" "$p" --no-such-option 2>&1 >/dev/null)
    [[ $? == 2 && $out == *"--no-such-option"* ]] || fail "$p --no-such-option: $out"
  done
  # Without Mesa's drivers the game says which package has them.
  out=$(env -i PATH="$moved/bin:/usr/bin:/bin" HOME="$work/home" LIBGL_DRIVERS_PATH=/nonexistent \
        zorvane --headless --frames 1 2>&1)
  status=$?
  [[ $status == 1 && $out == *"install libgl1-mesa-dri"* ]] || fail "without a driver ($status): $out"
  # The desktop entry starts the program by the path it was installed to; moved, it is
  # rewritten with the README's command, and it launches from there.
  desktop=$moved/share/applications/org.zorvane.Zorvane.desktop
  grep -qx "Exec=$prefix/games/zorvane" "$desktop" || fail "the desktop entry does not run $prefix/games/zorvane"
  new=$moved
  sed -i -E "s#^(Exec|TryExec)=.*/games/#\1=$new/games/#" "$new/share/applications/org.zorvane.Zorvane.desktop"
  grep -qx "Exec=$moved/games/zorvane" "$desktop" && grep -qx "TryExec=$moved/games/zorvane" "$desktop" ||
    fail "the rewritten entry: $(grep Exec "$desktop" | tr '\n' ' ')"
  if command -v Xvfb >/dev/null && command -v gio >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
    xpid=$!
    for _ in $(seq 100); do
      [[ -s $work/display ]] && break
      sleep 0.2
    done
    display=$(head -n 1 "$work/display")
    if [[ -n $display ]]; then
      # Only what a session gives: no PATH entry for the moved tree.
      env -i PATH=/usr/bin:/bin HOME="$work/home" DISPLAY=":$display" gio launch "$desktop" \
        >"$work/launch.out" 2>&1
      window=$(DISPLAY=":$display" timeout 30 xdotool search --sync --name '^Zorvane' 2>/dev/null | head -n 1)
      if [[ -n $window ]]; then
        pass "the desktop entry launched the moved game under Xvfb"
        game=$(DISPLAY=":$display" xdotool getwindowpid "$window" 2>/dev/null)
        [[ -n $game ]] && kill "$game" 2>/dev/null
      else
        fail "no game window after gio launch: $(cat "$work/launch.out")"
      fi
    else
      fail "Xvfb did not start"
    fi
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  else
    echo "skip: no Xvfb, gio or xdotool for the launch of the desktop entry"
  fi
  ;;

metadata)
  desktop=$prefix/share/applications/org.zorvane.Zorvane.desktop
  metainfo=$prefix/share/metainfo/org.zorvane.Zorvane.metainfo.xml
  if out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $out ]]; then
    pass "desktop-file-validate"
  else
    fail "desktop-file-validate: $out"
  fi
  grep -qx "Exec=$prefix/games/zorvane" "$desktop" || fail "the desktop entry does not run $prefix/games/zorvane"
  grep -qx "TryExec=$prefix/games/zorvane" "$desktop" || fail "the desktop entry tries no $prefix/games/zorvane"
  grep -qx 'Icon=org.zorvane.Zorvane' "$desktop" || fail "the desktop entry names another icon"
  if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    pass "appstreamcli validate"
  else
    fail "appstreamcli validate: $out"
  fi
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
  grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo gives another licence"
  grep -q '<launchable type="desktop-id">org.zorvane.Zorvane.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch the desktop entry"
  for size in 16 24 32 48 64 128 256 512; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/org.zorvane.Zorvane.png
    if [[ ! -f $icon ]]; then
      fail "no ${size}x${size} icon"
    elif [[ $(png_size "$icon") != "${size}x${size}" ]]; then
      fail "the ${size}x${size} icon is $(png_size "$icon")"
    fi
  done
  # The copyright file is the source package's, in Debian's machine-readable format.
  cmp -s "$prefix/share/doc/zorvane/copyright" "$source/debian/copyright" ||
    fail "share/doc/zorvane/copyright is not debian/copyright"
  grep -qx 'License: Expat' "$prefix/share/doc/zorvane/copyright" || fail "the copyright file gives no Expat licence"
  programs="zorvane zorvane-record zorvane-track zorvane-bar"
  [[ -x $build/zorvane-board ]] && programs+=" zorvane-board"
  for program in $programs; do
    man=$prefix/share/man/man6/$program.6
    if [[ ! -f $man ]]; then
      fail "no manual page share/man/man6/$program.6"
      continue
    fi
    # groff's warnings name every malformed request; the page must render without any.
    if out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >"$work/$program.txt") &&
       [[ -z $out ]]; then
      pass "the manual page of $program renders without warnings"
    else
      fail "man --warnings $program.6: $out"
    fi
    help=$("$prefix/games/$program" --help)
    # Every option --help lists is in the manual, and every exit status.
    for option in $(grep -oE '^  --[a-z-]+' <<<"$help"); do
      grep -qF -- "$option" "$work/$program.txt" || fail "the manual of $program lacks $option"
    done
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' 'SEE ALSO'; do
      grep -qx "$section" "$work/$program.txt" || fail "the manual of $program has no $section"
    done
  done
  grep -qE '^ +3 ' "$work/zorvane.txt" || fail "the manual of zorvane does not give exit status 3"
  ;;

package)
  cd "$build" || exit 1
  if ! cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
  fi
  deb=$work/deb/zorvane_${version}_$(dpkg --print-architecture).deb
  [[ -f $deb ]] || { echo "FAIL: no $deb"; exit 1; }
  pass "cpack built $(basename "$deb")"
  files=$(dpkg-deb -c "$deb" | awk '{print $6}')
  board=()
  [[ -x $build/zorvane-board ]] && board=(./usr/games/zorvane-board ./usr/share/man/man6/zorvane-board.6.gz)
  for f in "${board[@]}" ./usr/games/zorvane ./usr/games/zorvane-record ./usr/games/zorvane-track \
           ./usr/games/zorvane-bar ./usr/lib/zorvane/libzorvane.so \
           ./usr/share/zorvane/generic.bar ./usr/share/zorvane/track1.bar \
           ./usr/share/zorvane/tracks/tracks.txt ./usr/share/zorvane/tracks/dunes.bar \
           ./usr/share/zorvane/tracks/dunes.keys ./usr/share/zorvane/tracks/dunes.ini \
           ./usr/share/zorvane/demo.keys ./usr/share/zorvane/assets/go.wav \
           ./usr/share/applications/org.zorvane.Zorvane.desktop \
           ./usr/share/metainfo/org.zorvane.Zorvane.metainfo.xml \
           ./usr/share/icons/hicolor/48x48/apps/org.zorvane.Zorvane.png \
           ./usr/share/man/man6/zorvane.6.gz ./usr/share/man/man6/zorvane-record.6.gz \
           ./usr/share/man/man6/zorvane-track.6.gz ./usr/share/man/man6/zorvane-bar.6.gz \
           ./usr/share/doc/zorvane/copyright ./usr/share/doc/zorvane/changelog.gz; do
    grep -qxF -- "$f" <<<"$files" || fail "the package lacks $f"
  done
  grep -q '^\./usr/bin/' <<<"$files" && fail "a games package with /usr/bin: $(grep '^\./usr/bin/' <<<"$files" | tr '\n' ' ')"
  # The package holds what cmake --install lays out (its bin/ links aside), and nothing else.
  installed=$(cd "$prefix" && find . -mindepth 1 ! -type d ! -path './bin/*' | sed 's|^\./|./usr/|' | sort)
  packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|\.6\.gz$|.6|' | sort)
  [[ $installed == "$packaged" ]] ||
    fail "package and install differ: $(diff <(echo "$installed") <(echo "$packaged") | grep '^[<>]' | tr '\n' ' ')"
  [[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "section $(dpkg-deb -f "$deb" Section), not games"
  depends=$(dpkg-deb -f "$deb" Depends)
  for dep in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libpng16-16 libc6 libgles1 libegl1; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
  done
  # dpkg-shlibdeps gave the linked libraries with their least versions.
  grep -qE 'libsdl2-2\.0-0 \(>= [0-9.]+\)' <<<"$depends" || fail "no versioned SDL2 dependency: $depends"
  # Installed-Size counts every file once, in whole KiB (one for each folder).
  tree=$work/tree
  dpkg-deb -x "$deb" "$tree"
  kib=$(find "$tree" -mindepth 1 -printf '%y %s\n' | awk '{ n += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print n + 2 }')
  [[ $(dpkg-deb -f "$deb" Installed-Size) == "$kib" ]] ||
    fail "Installed-Size $(dpkg-deb -f "$deb" Installed-Size), the files take $kib KiB"
  if lintian --pedantic "$deb" >"$work/lintian.txt" 2>&1 && ! grep -qE '^[EWP]: ' "$work/lintian.txt"; then
    pass "lintian --pedantic: no tags"
  else
    fail "lintian --pedantic: $(grep -E '^[EWP]: ' "$work/lintian.txt" | tr '\n' ' ')"
  fi
  # A second run from the same tree gives the same bytes, though the files are newer.
  touch "$build/app/generic.bar"
  if cpack -G DEB -B "$work/deb2" >"$work/cpack2.log" 2>&1 && cmp "$deb" "$work/deb2/$(basename "$deb")"; then
    pass "a second cpack run gave the same bytes"
  else
    fail "two cpack runs gave different packages"
  fi
  ;;
*)
  echo "usage: check_install.sh relocated|metadata|package BUILD_DIR WORK_DIR VERSION"
  exit 2
  ;;
esac

if ((failures)); then
  echo "$check: $failures failures"
  exit 1
fi
echo "$check: all good"
