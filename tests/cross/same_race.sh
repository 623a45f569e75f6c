#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# same_race.sh ARCH RACE HOST_BUILD CROSS_BUILD SOURCE: plays one race on this machine's
# build and on the ARM build under qemu-user (scripts/cross-run), headless on the null
# GL, and compares what each run leaves: the record file byte for byte and the GL digest
# line for line. RACE is one of
#   demo     the shipped demo, in an empty data folder
#   ghost    the demo again, against the record of the demo
#   walls    the race that scrapes both walls (tests/keys/walls.keys)
#   reverse  a run the wrong way round, against the demo's ghost
# The ghost and reverse races start from the record this machine's demo leaves (the demo
# race shows that both sides leave the same one), so each race runs once under qemu.
# Exit 77 (skipped) when there is no cross build or no qemu-user.
set -uo pipefail
arch=$1 race=$2 host=$3 cross=$4 src=$5
case "$arch" in
  armhf|armel) qemu=qemu-arm ;;
  arm64) qemu=qemu-aarch64 ;;
  *) echo "same_race: unknown architecture $arch"; exit 2 ;;
esac
if [[ ! -x "$cross/zorvane" || ! -f "$cross/libzorvane.so" ]]; then
  echo "SKIPPED: no $arch cross build in $cross (scripts/cross $arch makes it)"
  exit 77
fi
if ! command -v "$qemu" >/dev/null; then
  echo "SKIPPED: $qemu is not installed (Debian's qemu-user)"
  exit 77
fi
app=$host/app
walls=$src/tests/keys/walls.keys
[[ -f "$walls" ]] || walls=$src/tests/cross/crash.keys
case "$race" in
  demo|ghost) keys=$app/demo.keys ;;
  walls) keys=$walls ;;
  reverse) keys=$src/tests/cross/reverse.keys ;;
  *) echo "same_race: unknown race $race"; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A cross build older than the code it was built from races an older game: said first
# when the races differ, with the step that rebuilds it.
stale() {
  local part newer
  for part in "$cross/zorvane" "$cross/libzorvane.so"; do
    newer=$(find "$src"/{platform,host,fxmath,assets,race,track,car,ghost,sim,common} -newer "$part" \
            -type f -print -quit 2>/dev/null)
    if [[ -n $newer ]]; then
      echo "FAIL: $part is older than $newer; scripts/cross $arch rebuilds it"
      return 0
    fi
  done
  return 1
}

# run SIDE DATA_DIR KEYS: one headless race; its digest is $work/SIDE.digest.
run() {
  local side=$1 data=$2 keys=$3
  local cmd=("$host/zorvane")
  if [[ $side == "$arch" ]]; then
    cmd=("$src/scripts/cross-run" "$arch" "$cross/zorvane" --module "$cross/libzorvane.so")
  fi
  "${cmd[@]}" --headless --gl null --mute --app-dir "$app" --data-dir "$data" \
    --keys "$keys" --gl-digest "$work/$side.digest" 2>"$work/$side.err"
  local rc=$?
  if ((rc != 0)); then
    stale
    echo "FAIL: $race on $side exited with $rc:"
    tail -n 5 "$work/$side.err"
    return 1
  fi
}

# The starting record of the ghost and reverse races: this machine's demo.
if [[ $race == ghost || $race == reverse ]]; then
  mkdir -p "$work/start"
  if ! "$host/zorvane" --headless --gl null --mute --app-dir "$app" --data-dir "$work/start" \
      --keys "$app/demo.keys" 2>"$work/start.err" || [[ ! -s $work/start/track1.tim ]]; then
    echo "FAIL: the demo left no record to race against:"
    tail -n 5 "$work/start.err"
    exit 1
  fi
fi

for side in host "$arch"; do
  mkdir -p "$work/$side"
  [[ -d $work/start ]] && cp "$work/start/track1.tim" "$work/$side/"
  run "$side" "$work/$side" "$keys" || exit 1
done

failed=0
here=$work/host/track1.tim there=$work/$arch/track1.tim
if [[ -f $here || -f $there ]] && ! cmp -s "$here" "$there"; then
  stale
  echo "FAIL: $race: the record files differ (x86-64 $(stat -c %s "$here" 2>/dev/null || echo no) bytes," \
    "$arch $(stat -c %s "$there" 2>/dev/null || echo no) bytes); first differing byte:"
  cmp "$here" "$there" 2>&1 | head -n 1
  failed=1
fi
a=$work/host.digest b=$work/$arch.digest
if ! cmp -s "$a" "$b"; then
  ((failed)) || stale
  echo "FAIL: $race: the GL digests differ; first differing lines (x86-64 <, $arch >):"
  diff "$a" "$b" | head -n 6
  failed=1
fi
# The demo must have finished and been saved, or equal files prove nothing.
if [[ $race == demo && ! -s $here ]]; then
  echo "FAIL: the demo left no record"
  failed=1
fi
if ((failed == 0)); then
  echo "same: $race ($(($(wc -l <"$a") - 1)) digest lines$( [[ -f $here ]] && echo ", record $(stat -c %s "$here") bytes"))"
fi
exit $failed
