# SPDX-License-Identifier: MIT
# Run by cpack after it wrote the package: builds it again with dpkg-deb, as debhelper
# does, so that
#  - it is reproducible: cpack stamps the archive with the time of the run, dpkg-deb with
#    SOURCE_DATE_EPOCH (the changelog's date unless set), which also caps every file's
#    time, and it sorts the files and owns them by root;
#  - it has no maintainer scripts: cpack adds ldconfig calls for any library under
#    /usr/lib, but the module is private to the game and needs none;
#  - Installed-Size is counted as dpkg-gencontrol counts it (each file in whole KiB, one
#    for each folder and link).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_ZV_CHANGELOG}" -S Timestamp
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-parsechangelog could not read ${CPACK_ZV_CHANGELOG}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  set(kib 2)  # the package's root folder and its DEBIAN folder
  foreach(entry IN LISTS entries)
    if(entry MATCHES "/DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${entry}" OR IS_DIRECTORY "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb --build ${deb} failed")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
