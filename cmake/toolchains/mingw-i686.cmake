# SPDX-License-Identifier: MIT
# Cross-build for Windows (x86) with Debian's mingw-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_PREFIX i686-w64-mingw32)

# SSE2 arithmetic instead of the x87 unit's 80-bit intermediates: the same bits as the 64-bit
# builds for the same input.
set(MINGW_ARCH_FLAGS "-msse2 -mfpmath=sse")
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
