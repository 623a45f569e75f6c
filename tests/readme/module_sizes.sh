#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# module_sizes.sh README HOST_BUILD SOURCE: every module size in the README's handset
# table (between its markers) matches the module built for that target, where one is
# built: this build's for x86-64, SOURCE/build-ARCH for the cross targets. A mismatch
# names both figures and the command that rewrites the table.
set -uo pipefail
readme=$1 host=$2 src=$3
table=$(sed -n '/^<!-- handset figures: written by scripts\/cross-figures -->$/,/^<!-- end of handset figures -->$/p' "$readme")
if [[ -z $table ]]; then
  echo "FAIL: $readme has no handset figures between their markers; scripts/cross-figures writes them"
  exit 1
fi
failed=0 checked=0
# target label, module, size tool
for entry in "x86-64|$host/libzorvane.so|size" \
             "armhf, Thumb-2|$src/build-armhf/libzorvane.so|arm-linux-gnueabihf-size" \
             "armhf, ARM|$src/build-armhf-arm/libzorvane.so|arm-linux-gnueabihf-size" \
             "armel (ARMv5TE, no FPU)|$src/build-armel/libzorvane.so|arm-linux-gnueabi-size" \
             "arm64|$src/build-arm64/libzorvane.so|aarch64-linux-gnu-size"; do
  IFS='|' read -r label module tool <<<"$entry"
  row=$(grep -F "| $label |" <<<"$table" | head -n 1)
  if [[ -z $row ]]; then
    echo "FAIL: the handset table has no row for $label; scripts/cross-figures writes it"
    failed=1
    continue
  fi
  [[ -f $module ]] && command -v "$tool" >/dev/null || continue
  said=$(awk -F'|' '{print $3}' <<<"$row" | sed -n 's/.*= \([0-9,]*\) bytes.*/\1/p' | tr -d ,)
  built=$("$tool" -A "$module" | awk '$1 == ".text" {t = $2} $1 == ".rodata" {r = $2} END {print t + r}')
  checked=$((checked + 1))
  if [[ $said != "$built" ]]; then
    echo "FAIL: README.md says the $label module's .text + .rodata is ${said:-?} bytes; $module has $built." \
      "scripts/cross-figures measures again and rewrites the table"
    failed=1
  else
    echo "ok: $label: $built bytes"
  fi
done
((checked > 0)) || echo "note: no module of the table is built here"
exit $failed
