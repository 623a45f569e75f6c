#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# digest_run.sh HOST_BUILD: the simulator's --gl-digest on the game. Mesa and the null GL
# give the same lines (the digest sees the module's calls, not the backend's work); a key
# pressed later shows first in the line of the frame it moved from; a digest that cannot
# be written is a usage error naming the file.
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

zv() { "$build/zorvane" --headless --mute --data-dir "$work/data-$RANDOM" "$@"; }

zv --keys "$build/app/demo.keys" --frames 400 --gl-digest "$work/mesa.digest" 2>"$work/mesa.err" ||
  fail "the Mesa run failed: $(tail -n 3 "$work/mesa.err")"
zv --gl null --keys "$build/app/demo.keys" --frames 400 --gl-digest "$work/null.digest" 2>/dev/null ||
  fail "the null run failed"
lines=$(grep -vc '^#' "$work/null.digest")
[[ $lines == 402 ]] || fail "400 frames gave $lines digest lines (expected start, one a frame, end)"
cmp -s "$work/mesa.digest" "$work/null.digest" ||
  fail "Mesa and the null GL give different digests: $(diff "$work/mesa.digest" "$work/null.digest" | head -n 3)"

# The race starts 14 frames later: everything before frame 46 is the same.
sed -e 's/^46 press select/60 press select/' -e 's/^47 release select/61 release select/' \
    -e 's/^47 press up/61 press up/' \
  "$build/app/demo.keys" >"$work/late.keys"
zv --gl null --keys "$work/late.keys" --frames 400 --gl-digest "$work/late.digest" 2>/dev/null ||
  fail "the late run failed"
first=$(diff <(grep -v '^#' "$work/null.digest") <(grep -v '^#' "$work/late.digest") |
        sed -n 's/^< \([^ ]*\) .*/\1/p' | head -n 1)
[[ $first == 46 ]] || fail "the first differing line is frame '$first', not 46"

zv --gl null --frames 1 --gl-digest "$work/no/such/dir.digest" 2>"$work/bad.err"
rc=$?
[[ $rc == 2 ]] || fail "an unwritable digest exited with $rc, not 2"
grep -q "no/such/dir.digest" "$work/bad.err" || fail "the error does not name the file: $(cat "$work/bad.err")"
exit $failed
