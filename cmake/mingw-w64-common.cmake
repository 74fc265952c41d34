# Shared by the MinGW-w64 toolchain files; MINGW_TRIPLE is set by the includer.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: std::thread and std::mutex need it with Debian's MinGW g++.
set(CMAKE_C_COMPILER   ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${MINGW_TRIPLE}-windres)

# The find root stays inside the cross tree so no host library slips in. A package built
# elsewhere (the cross-built GoogleTest) is named by its <Package>_DIR, or its prefix is added
# to the root with -DMINGW_EXTRA_ROOT=<prefix>; CMAKE_PREFIX_PATH alone is searched under the root.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${MINGW_EXTRA_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows ships no libstdc++, libgcc or winpthread DLL: link them in.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# FindZLIB would take libz.dll.a (an import of zlib1.dll, which Windows lacks).
set(ZLIB_LIBRARY   /usr/${MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "static zlib")
set(ZLIB_INCLUDE_DIR /usr/${MINGW_TRIPLE}/include  CACHE PATH "zlib headers")

# ctest and gtest_discover_tests run the binaries through Wine. The caller sets WINEPREFIX (a
# throw-away prefix) and WINEDEBUG=-all, and before ctest starts `wineserver -p` and then
# `wineboot -i` with no pipe on its output: Wine's background processes, if a test started
# them, would hold ctest's pipe open and every discovery would time out.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MINGW_WINE})
endif()
# List the tests when ctest runs, not after each link: the build then never starts Wine, and a
# first start of a prefix (over 10 s) cannot outlast discovery's timeout during the build.
if(NOT DEFINED CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
