# SPDX-License-Identifier: MIT
# Platform services of the simulator: resource store (.bar files), file manager (data
# folder) and media layer (SDL2_mixer). sim/CMakeLists.txt must include(services.cmake)
# before it defines the simulator, which links zvsim_services; the service tests
# (tests/simsvc/) link it too.
set(ZVSIM_SERVICES_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(zvsim_services STATIC
  ${ZVSIM_SERVICES_DIR}/files/ResourceStore.cpp
  ${ZVSIM_SERVICES_DIR}/files/FileSystem.cpp
  ${ZVSIM_SERVICES_DIR}/sound/Audio.cpp
  ${ZVSIM_SERVICES_DIR}/sound/AudioMix.cpp
  ${ZVSIM_SERVICES_DIR}/sound/AudioRender.cpp
  ${ZVSIM_SERVICES_DIR}/sound/Wav.cpp
  ${ZVSIM_SERVICES_DIR}/sound/RaceSound.cpp
  ${ZVSIM_SERVICES_DIR}/sound/RaceSoundRules.cpp
  ${ZVSIM_SERVICES_DIR}/files/SafePath.cpp)
# The store checks what it serves with the packer's checks (zvpayload_check, checks/).
target_link_libraries(zvsim_services PUBLIC zvcommon zvpayload_check)
# Without SDL there is no sound device: clips play silently and still end on time.
if(ZV_WITH_SDL)
  target_sources(zvsim_services PRIVATE ${ZVSIM_SERVICES_DIR}/sound/AudioDevice.cpp)
  target_link_libraries(zvsim_services PUBLIC PkgConfig::SDL2_MIXER PkgConfig::SDL2)
  target_compile_definitions(zvsim_services PUBLIC ZV_WITH_SDL=1)
else()
  target_sources(zvsim_services PRIVATE ${ZVSIM_SERVICES_DIR}/sound/AudioDeviceNone.cpp)
  target_compile_definitions(zvsim_services PUBLIC ZV_WITH_SDL=0)
endif()
