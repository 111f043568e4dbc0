# SPDX-License-Identifier: MIT
# Shared by the mingw-w64 toolchain files, which set MINGW_PREFIX, CMAKE_SYSTEM_PROCESSOR and
# MINGW_ARCH_FLAGS (compiler flags of their own).
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model provides std::mutex and std::thread in GCC 12.
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_PREFIX}-g++-posix ${MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_PREFIX}-windres)
find_program(MINGW_DLLTOOL NAMES ${MINGW_PREFIX}-dlltool REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# GCC for Windows does not realign the stack for 32-byte AVX spills (GCC bug 54412): the
# assembler writes every aligned vector move as an unaligned one, which is as fast on aligned
# data and cannot fault on a misaligned spill in the AVX2 code paths.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move ${MINGW_ARCH_FLAGS}")
