# The program's sources, shared by the main build and the fuzz build
# (fuzz/CMakeLists.txt), so that a new layer or module reaches both.
# Everything but main() goes into one library; modules are picked up by
# folder, one folder per layer, lowest first.
get_filename_component(QUILLON_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QUILLON_LAYERS platform device volume files commands shell)
set(QUILLON_SOURCES)
foreach(layer ${QUILLON_LAYERS})
  file(GLOB layer_sources CONFIGURE_DEPENDS ${QUILLON_ROOT}/${layer}/*.cc)
  list(APPEND QUILLON_SOURCES ${layer_sources})
endforeach()
set(QUILLON_MAIN ${QUILLON_ROOT}/shell/main.cc)
list(REMOVE_ITEM QUILLON_SOURCES ${QUILLON_MAIN})

# The libraries the sources need, for every build that includes this file:
# libarchive (compressed and archived images) through pkg-config, libdsk
# (diskette captures), which ships no pkg-config file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_path(LIBDSK_INCLUDE_DIR libdsk.h REQUIRED)
find_library(LIBDSK_LIBRARY dsk REQUIRED)
set(QUILLON_LIBRARIES PkgConfig::LIBARCHIVE ${LIBDSK_LIBRARY})
set(QUILLON_INCLUDES ${LIBDSK_INCLUDE_DIR})
