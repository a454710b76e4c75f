# The program's sources, shared by the main build and the fuzz build
# (fuzz/CMakeLists.txt), so that a new layer or module reaches both.
# Everything but main() goes into one library; modules are picked up by
# folder, one folder per layer, lowest first.
get_filename_component(QUILLON_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QUILLON_LAYERS platform device volume files commands mount shell)
set(QUILLON_SOURCES)
foreach(layer ${QUILLON_LAYERS})
  file(GLOB layer_sources CONFIGURE_DEPENDS ${QUILLON_ROOT}/${layer}/*.cc)
  list(APPEND QUILLON_SOURCES ${layer_sources})
endforeach()
set(QUILLON_MAIN ${QUILLON_ROOT}/shell/main.cc)
list(REMOVE_ITEM QUILLON_SOURCES ${QUILLON_MAIN})

# The file-system mount (mount/) is built on libfuse 3.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)
set(QUILLON_LIBRARIES PkgConfig::FUSE3)
