# SPDX-License-Identifier: MIT
# 64-bit ARM (Debian arm64, AArch64) with Debian's cross compiler and the arm64 libraries
# installed beside the host's (multiarch).
set(ZV_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
