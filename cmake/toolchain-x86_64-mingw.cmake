# The same sources for 64-bit Windows: used to run the tests on hosts that
# cannot execute 32-bit code (see scripts/runner-arch.sh).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
