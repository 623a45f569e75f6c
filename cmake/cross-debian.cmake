# SPDX-License-Identifier: MIT
# Shared by the toolchain files: ZV_CROSS_TRIPLET names the Debian target. Libraries and
# pkg-config files come from /usr/lib/<triplet> only, never from the host's folders;
# headers are the shared /usr/include (Khronos, libpng) plus /usr/include/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZV_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZV_CROSS_TRIPLET})
# GCC's notes that an ABI detail changed in GCC 7.1 concern mixing objects built before it.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
# Where qemu-user finds the target's loader and C/C++ runtime.
set(ZV_CROSS_SYSROOT /usr/${ZV_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /usr/${ZV_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ZV_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Programs built here run under qemu-user (tests and try-runs).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR};-L;${ZV_CROSS_SYSROOT})
