# Cross build for 64-bit Windows with Debian's clang, against mingw-w64's headers, runtime
# and libstdc++ (the posix thread model, as the gcc build uses).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRANTLE_MINGW_TRIPLE x86_64-w64-mingw32)
# mingw-w64's gcc of the posix thread model, whichever version Debian has.
file(GLOB BRANTLE_MINGW_GCC LIST_DIRECTORIES true /usr/lib/gcc/${BRANTLE_MINGW_TRIPLE}/*-posix)
list(GET BRANTLE_MINGW_GCC 0 BRANTLE_MINGW_GCC)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${BRANTLE_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${BRANTLE_MINGW_TRIPLE})
# clang does not look for gcc's libstdc++ under the posix folder name by itself.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${BRANTLE_MINGW_GCC}/include/c++ -isystem ${BRANTLE_MINGW_GCC}/include/c++/${BRANTLE_MINGW_TRIPLE}")
# The posix runtime needs winpthreads: -pthread puts -lpthread inside the driver's group of
# runtime libraries, where libstdc++ and libgcc_eh find it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${BRANTLE_MINGW_GCC} -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L${BRANTLE_MINGW_GCC} -pthread")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-target.cmake)
