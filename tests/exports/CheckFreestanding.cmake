# SPDX-License-Identifier: MIT
# A handset module carries no C++ runtime: libzorvane.so needs no libstdc++ or
# libgcc_s, imports only libpng (and the long jump its error path takes) and the
# tangent of the one perspective set-up, and runs no static constructors. Memory
# and string work goes through the platform's helper table, so no libc copy or
# print routine is imported either.
# Usage: cmake -DNM=nm -DREADELF=readelf -DLIBRARY=lib.so -P CheckFreestanding.cmake
set(allowed_libraries libpng16.so.16 libm.so.6 libc.so.6)
set(allowed_imports "^(png_[a-z_]+|_?setjmp|longjmp|tan)$")

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
set(problems)
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" library "${entry}")
  list(FIND allowed_libraries ${library} at)
  if(at EQUAL -1)
    list(APPEND problems "needs ${library}")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE imports
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${imports}")
foreach(line IN LISTS lines)
  # "U name@VERSION"; weak references (w) come from the C start-up files.
  if(line MATCHES "^ *U ([^@ ]+)")
    set(name ${CMAKE_MATCH_1})
    if(NOT name MATCHES "${allowed_imports}")
      list(APPEND problems "imports ${name}")
    endif()
  endif()
endforeach()

execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "_GLOBAL__sub_I_[A-Za-z0-9_.]+" constructors "${symbols}")
foreach(constructor IN LISTS constructors)
  list(APPEND problems "runs the static constructor ${constructor}")
endforeach()

if(problems)
  string(REPLACE ";" "; " problems "${problems}")
  message(FATAL_ERROR "${LIBRARY} is not freestanding: ${problems}")
endif()
message(STATUS "${LIBRARY}: no C++ runtime, imports only libpng, the long jump and tan")
