#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_install.sh CHECK BUILD_DIR WORK_DIR VERSION: one check of the installed game.
#   relocated  install with --strip, move the tree, race the demo headless from another
#              folder with only PATH and HOME set; no build or prefix path in the files
#   metadata   desktop entry, AppStream metainfo, manual page and icons
#   package    cpack -G DEB: file list, section, dependencies, lintian without errors
set -uo pipefail
check=$1 build=$(cd "$2" && pwd) work=$3 version=$4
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
  for f in bin/zorvane bin/zorvane-record bin/zorvane-track bin/zorvane-bar lib/zorvane/libzorvane.so; do
    [[ -f $moved/$f ]] || fail "$f is not installed"
  done
  # Nothing may point back at the build tree or the prefix it was installed to.
  for f in "$moved"/bin/* "$moved"/lib/zorvane/*; do
    if grep -qaF -e "$build" -e "$prefix" "$f"; then fail "$f holds a build or install path"; fi
  done
  [[ -L $moved/games/zorvane && $(readlink "$moved/games/zorvane") == ../bin/zorvane ]] ||
    fail "games/zorvane is not a link to ../bin/zorvane"
  cd "$work/cwd" || exit 1
  # Through the games/ link, as a Debian menu starts it.
  env -i PATH="$moved/games:/usr/bin:/bin" HOME="$work/home" \
    zorvane --demo --headless --screenshot "last:finish.png" >"$work/demo.out" 2>"$work/demo.err"
  status=$?
  if ((status != 0)); then
    fail "the moved tree's demo exited $status: $(tail -n 3 "$work/demo.err")"
  else
    pass "the moved tree raced the demo"
  fi
  # The demo keeps its record in a folder of its own, beside the player's.
  record=$work/home/.local/share/zorvane/demo/track1.tim
  [[ -f finish.png ]] || fail "no finish screenshot in the working folder"
  if [[ -f $record ]]; then
    size=$(stat -c %s "$record")
    [[ $size == 12004 ]] || fail "the record is $size bytes, not 12004"
    report=$(env -i PATH="$moved/bin:/usr/bin:/bin" HOME="$work/home" zorvane-record "$record")
    grep -qE '^finish( crossing)? +2:05[:.]8' <<<"$report" || fail "zorvane-record says: $report"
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
  out=$(env -i PATH="$moved/bin:/usr/bin:/bin" HOME="$work/home" zorvane --version)
  [[ $out == "zorvane $version" ]] || fail "--version says '$out'"
  ;;

metadata)
  desktop=$prefix/share/applications/org.zorvane.Zorvane.desktop
  metainfo=$prefix/share/metainfo/org.zorvane.Zorvane.metainfo.xml
  man=$prefix/share/man/man6/zorvane.6
  if out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $out ]]; then
    pass "desktop-file-validate"
  else
    fail "desktop-file-validate: $out"
  fi
  grep -qx 'Exec=zorvane' "$desktop" || fail "the desktop entry does not run zorvane"
  grep -qx 'Icon=org.zorvane.Zorvane' "$desktop" || fail "the desktop entry names another icon"
  if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    pass "appstreamcli validate"
  else
    fail "appstreamcli validate: $out"
  fi
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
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
  if [[ -f $man ]]; then
    # groff's warnings name every malformed request; the page must render without any.
    if out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >"$work/man.txt") &&
       [[ -z $out ]]; then
      pass "the manual page renders without warnings"
    else
      fail "man --warnings: $out"
    fi
    help=$("$prefix/bin/zorvane" --help)
    # Every option --help lists is in the manual.
    for option in $(grep -oE '^  --[a-z-]+' <<<"$help"); do
      grep -qF -- "$option" "$work/man.txt" || fail "the manual lacks $option"
    done
  else
    fail "no manual page share/man/man6/zorvane.6"
  fi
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
  for f in ./usr/bin/zorvane ./usr/games/zorvane ./usr/lib/zorvane/libzorvane.so \
           ./usr/share/zorvane/generic.bar ./usr/share/zorvane/track1.bar \
           ./usr/share/zorvane/demo.keys ./usr/share/zorvane/assets/go.wav \
           ./usr/share/applications/org.zorvane.Zorvane.desktop \
           ./usr/share/metainfo/org.zorvane.Zorvane.metainfo.xml \
           ./usr/share/icons/hicolor/48x48/apps/org.zorvane.Zorvane.png \
           ./usr/share/man/man6/zorvane.6.gz ./usr/share/doc/zorvane/copyright \
           ./usr/share/doc/zorvane/changelog.gz; do
    grep -qxF -- "$f" <<<"$files" || fail "the package lacks $f"
  done
  # The package holds what cmake --install lays out, and nothing else.
  installed=$(cd "$prefix" && find . -mindepth 1 ! -type d | sed 's|^\./|./usr/|' | sort)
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
  if lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1; then
    pass "lintian: no errors ($(grep -c '^W:' "$work/lintian.txt") warnings)"
  else
    fail "lintian: $(grep '^E:' "$work/lintian.txt" | tr '\n' ' ')"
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
