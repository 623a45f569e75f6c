# SPDX-License-Identifier: MIT
# The handset class: Debian armel (ARMv5TE, soft-float EABI, no FPU instruction) with
# Debian's cross compiler. Its libraries come from the private sysroot scripts/cross
# unpacks from Debian's armel packages (build-armel/sysroot): armel's C library on the
# archive may lag the host's, which multiarch cannot install side by side.
set(ZV_CROSS_TRIPLET arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
get_filename_component(ZV_ARMEL_LIBROOT ${CMAKE_CURRENT_LIST_DIR}/../build-armel/sysroot ABSOLUTE)
list(PREPEND CMAKE_FIND_ROOT_PATH ${ZV_ARMEL_LIBROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    ${ZV_ARMEL_LIBROOT}/usr/lib/${ZV_CROSS_TRIPLET}/pkgconfig:${ZV_ARMEL_LIBROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ZV_ARMEL_LIBROOT})
# Headers that differ by architecture (OpenSSL's configuration) sit in the triplet's
# folder, which the compiler searches only in its own root.
set(CMAKE_C_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} -isystem ${ZV_ARMEL_LIBROOT}/usr/include/${ZV_CROSS_TRIPLET}")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT} -isystem ${ZV_ARMEL_LIBROOT}/usr/include/${ZV_CROSS_TRIPLET}")
# The libraries' own dependencies (libpng's zlib) are found in the sysroot too.
set(ZV_ARMEL_LINK
    "-Wl,-rpath-link,${ZV_ARMEL_LIBROOT}/usr/lib/${ZV_CROSS_TRIPLET}:${ZV_ARMEL_LIBROOT}/lib/${ZV_CROSS_TRIPLET}")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${ZV_ARMEL_LINK})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${ZV_ARMEL_LINK})
