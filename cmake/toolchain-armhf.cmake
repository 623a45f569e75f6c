# SPDX-License-Identifier: MIT
# 32-bit ARM (Debian armhf: ARMv7-A, hard float, Thumb-2 by default) with Debian's cross
# compiler and the armhf libraries installed beside the host's (multiarch).
set(ZV_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
