# Cross build for 64-bit Windows with Debian's clang, against mingw-w64's headers, runtime
# and libstdc++ (the posix thread model, as the gcc build uses).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRANTLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(BRANTLE_MINGW_GCC /usr/lib/gcc/${BRANTLE_MINGW_TRIPLE}/12-posix)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${BRANTLE_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${BRANTLE_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${BRANTLE_MINGW_TRIPLE}-windres)
# clang does not look for gcc's libstdc++ under the posix folder name by itself.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${BRANTLE_MINGW_GCC}/include/c++ -isystem ${BRANTLE_MINGW_GCC}/include/c++/${BRANTLE_MINGW_TRIPLE}")
# The posix runtime needs winpthreads: -pthread puts -lpthread inside the driver's group of
# runtime libraries, where libstdc++ and libgcc_eh find it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${BRANTLE_MINGW_GCC} -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L${BRANTLE_MINGW_GCC} -pthread")

set(CMAKE_FIND_ROOT_PATH /usr/${BRANTLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-exec)
