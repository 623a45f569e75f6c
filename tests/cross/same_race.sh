#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# same_race.sh ARCH HOST_BUILD CROSS_BUILD SOURCE: plays the same key scripts on this
# machine's build and on the ARM build under qemu-user, headless on the null GL, and
# compares what each run leaves: the record file byte for byte and the GL digest line for
# line. Exit 77 (skipped) when there is no cross build or no qemu-user.
set -uo pipefail
arch=$1 host=$2 cross=$3 src=$4
case "$arch" in
  armhf) qemu=qemu-arm ;;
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# run SIDE NAME DATA_DIR KEYS: one headless race; its digest is $work/SIDE-NAME.digest.
run() {
  local side=$1 name=$2 data=$3 keys=$4
  local cmd=("$host/zorvane")
  if [[ $side == "$arch" ]]; then
    cmd=("$src/scripts/cross-run" "$arch" "$cross/zorvane" --module "$cross/libzorvane.so")
  fi
  "${cmd[@]}" --headless --gl null --mute --app-dir "$app" --data-dir "$data" \
    --keys "$keys" --gl-digest "$work/$side-$name.digest" 2>"$work/$side-$name.err"
  local rc=$?
  if ((rc != 0)); then
    echo "FAIL: $name on $side exited with $rc:"
    tail -n 5 "$work/$side-$name.err"
    failed=1
  fi
}

# compare NAME: the two sides' record files and digests after race NAME.
compare() {
  local name=$1 record=$2
  local here=$work/host/$record/track1.tim there=$work/$arch/$record/track1.tim
  if [[ -f $here || -f $there ]]; then
    if ! cmp -s "$here" "$there"; then
      echo "FAIL: $name: the record files differ (x86-64 $(stat -c %s "$here" 2>/dev/null || echo no) bytes, $arch $(stat -c %s "$there" 2>/dev/null || echo no) bytes)"
      failed=1
    fi
  fi
  local a=$work/host-$name.digest b=$work/$arch-$name.digest
  if ! cmp -s "$a" "$b"; then
    echo "FAIL: $name: the GL digests differ; first differing lines (x86-64 <, $arch >):"
    diff "$a" "$b" | head -n 6
    failed=1
  else
    echo "same: $name ($(($(wc -l <"$a") - 1)) digest lines$( [[ -f $here ]] && echo ", record $(stat -c %s "$here") bytes"))"
  fi
}

for side in host "$arch"; do
  mkdir -p "$work/$side"
  # The demo, then its ghost race in the same data folder (the ghost is the demo's record).
  run "$side" demo "$work/$side/demo" "$app/demo.keys"
  run "$side" ghost "$work/$side/demo" "$app/demo.keys"
  run "$side" walls "$work/$side/walls" "$walls"
  # The wrong way round, against the demo's ghost.
  mkdir -p "$work/$side/reverse"
  cp "$work/$side/demo/track1.tim" "$work/$side/reverse/" 2>/dev/null
  run "$side" reverse "$work/$side/reverse" "$src/tests/cross/reverse.keys"
done
for name in demo ghost walls reverse; do
  record=$name
  [[ $name == ghost ]] && record=demo
  compare "$name" "$record"
done
# Both sides must have finished the demo and saved it, or equal files prove nothing.
if [[ ! -s $work/host/demo/track1.tim ]]; then
  echo "FAIL: the demo left no record"
  failed=1
fi
# A cross build older than the code it was built from races an older game.
if ((failed)); then
  for part in "$cross/zorvane" "$cross/libzorvane.so"; do
    newer=$(find "$src"/{platform,host,fxmath,assets,race,track,car,ghost,sim} -newer "$part" \
            -type f -print -quit 2>/dev/null)
    if [[ -n $newer ]]; then
      echo "note: $part is older than $newer; scripts/cross $arch rebuilds it"
      break
    fi
  done
fi
exit $failed
