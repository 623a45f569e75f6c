# Platform services of the simulator: resource store (.bar files), file manager (data
# folder) and media layer (SDL2_mixer). Included from sim/CMakeLists.txt; the simulator,
# the zorvane-bar tool and the service tests link zvsim_services.
set(ZVSIM_SERVICES_DIR ${CMAKE_CURRENT_LIST_DIR})

# The .bar reader alone, for tools that need no SDL.
add_library(zvsim_bar STATIC ${ZVSIM_SERVICES_DIR}/BarFile.cpp)

add_library(zvsim_services STATIC
  ${ZVSIM_SERVICES_DIR}/ResourceStore.cpp
  ${ZVSIM_SERVICES_DIR}/FileSystem.cpp
  ${ZVSIM_SERVICES_DIR}/Audio.cpp
  ${ZVSIM_SERVICES_DIR}/SafePath.cpp)
target_link_libraries(zvsim_services PUBLIC zvsim_bar PkgConfig::SDL2_MIXER PkgConfig::SDL2)
