#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# no_fpu.sh CROSS_BUILD: the armel module, built for cores without a floating-point
# unit, holds no floating-point instruction: no VFP or NEON instruction (all spelled
# v... in the disassembly), none of the older FPA/VFP forms (f...), no coprocessor
# access to the FPU's coprocessors 10 and 11, and no FPU build attribute. The perspective
# builder's few float operations go through libgcc's integer soft-float routines.
# Exit 77 (skipped) when there is no armel build or no cross binutils.
set -uo pipefail
cross=$1
module=$cross/libzorvane.so
objdump=arm-linux-gnueabi-objdump readelf=arm-linux-gnueabi-readelf
if [[ ! -f $module ]]; then
  echo "SKIPPED: no armel cross build in $cross (scripts/cross armel makes it)"
  exit 77
fi
if ! command -v "$objdump" >/dev/null; then
  echo "SKIPPED: $objdump is not installed (Debian's binutils-arm-linux-gnueabi)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$objdump" -d --no-show-raw-insn "$module" >"$work/dis" || { echo "FAIL: $objdump could not read $module"; exit 1; }
# Instruction lines are "ADDRESS:<tab>MNEMONIC OPERANDS"; fldmia/fstmia and the like
# are the older names of VFP loads and stores.
awk -F'\t' '/^ +[0-9a-f]+:\t/ && NF >= 2 {
  split($2, word, " ")
  m = word[1]
  if (m ~ /^v[a-z]/ || m ~ /^f(ld|st|mr|mx|mdrr|mrrd|cpy|abs|neg|sqrt|add|sub|mul|nmul|div|mac|nmac|msc|nmsc|cmp|cvt|si|to|ui|sl|tos|tou|ldm|stm|mstat)/ ||
      (m ~ /^(mcr|mrc|mcrr|mrrc|ldc|stc|cdp)/ && $2 ~ /p1[01],/)) print
}' "$work/dis" >"$work/fpu"
if [[ ! -s $work/dis ]] || ! grep -q 'bx\|pop\|ldm' "$work/dis"; then
  echo "FAIL: the disassembly of $module holds no code"
  exit 1
fi
count=$(grep -c . "$work/fpu")
if ((count != 0)); then
  echo "FAIL: $module holds $count floating-point instructions; the first:"
  head -n 5 "$work/fpu"
  exit 1
fi
if "$readelf" -A "$module" | grep -E 'Tag_(FP_arch|Advanced_SIMD_arch|VFP_arch)'; then
  echo "FAIL: $module is marked as using an FPU (above)"
  exit 1
fi
echo "ok: $module, $(grep -c $'^ *[0-9a-f]*:\t' "$work/dis") instructions, none of them for an FPU"
