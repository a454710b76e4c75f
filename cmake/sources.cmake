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
# The helper that reads foreign containers (platform/helper.h): the program
# itself never calls libarchive or libdsk, so the linker leaves them, and
# the library's files that use them, out of it.
set(QUILLON_HELPER_MAIN ${QUILLON_ROOT}/device/helper_main.cc)
list(REMOVE_ITEM QUILLON_SOURCES ${QUILLON_MAIN} ${QUILLON_HELPER_MAIN})

# The libraries the sources need, for every build that includes this file:
# libarchive (compressed and archived images) and libdsk (diskette
# captures).  Both are linked statically where their archives are there, so
# that only the readers the program uses are in it (libarchive's others pull
# in XML and Unicode libraries that cost memory at every start); the
# compression libraries stay shared, linked only as far as they are needed.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED libarchive)
find_path(LIBDSK_INCLUDE_DIR libdsk.h REQUIRED)
find_library(LIBARCHIVE_STATIC NAMES libarchive.a HINTS ${LIBARCHIVE_LIBRARY_DIRS})
find_library(LIBDSK_STATIC NAMES libdsk.a dsk REQUIRED)
if(LIBARCHIVE_STATIC)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs-only-l libarchive
                  OUTPUT_VARIABLE archive_static_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(archive_static_libs)
  list(REMOVE_ITEM archive_static_libs -larchive)
  # The compression libraries statically too where they can be, the others
  # (XML, ACLs, zstd, lz4) as shared libraries, also where only the
  # runtime's versioned name is installed (no -dev package); --as-needed
  # leaves out those the program does not call.
  set(archive_deps)
  foreach(flag ${archive_static_libs})
    string(REGEX REPLACE "^-l" "" name ${flag})
    file(GLOB versioned /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/lib${name}.so.[0-9]*
                        /lib/${CMAKE_LIBRARY_ARCHITECTURE}/lib${name}.so.[0-9]*)
    set(names ${name})
    if(name MATCHES "^(z|bz2|lzma|nettle)$")  # with no libraries of their own
      set(names lib${name}.a ${name})
    endif()
    find_library(dep_${name} NAMES ${names} HINTS ${versioned})
    if(dep_${name})
      list(APPEND archive_deps ${dep_${name}})
    elseif(versioned)
      list(GET versioned 0 first)
      list(APPEND archive_deps ${first})
    endif()
  endforeach()
  set(QUILLON_LIBRARIES ${LIBARCHIVE_STATIC} -Wl,--as-needed ${archive_deps})
else()
  set(QUILLON_LIBRARIES ${LIBARCHIVE_LINK_LIBRARIES})
endif()
set(QUILLON_LIBRARIES ${QUILLON_LIBRARIES} ${LIBDSK_STATIC} -lz)
set(QUILLON_INCLUDES ${LIBDSK_INCLUDE_DIR} ${LIBARCHIVE_INCLUDE_DIRS})
# Line editing at the terminal (platform/line_editor.cc) is libedit's.
pkg_check_modules(libedit REQUIRED IMPORTED_TARGET libedit)
# The file-system mount (mount/) is built on libfuse 3.
pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)
list(APPEND QUILLON_LIBRARIES PkgConfig::FUSE3)
