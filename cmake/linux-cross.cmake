# SPDX-License-Identifier: MIT
# Cross-compile for the Linux machine TESSPAL_TARGET, one of those in
# packaging/targets, with Debian's cross compiler for its triple (package
# g++-TRIPLE), and run its tests under its qemu, emulating the oldest
# processor the package is for.  The top CMakeLists.txt links the programs
# statically, as the list says.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSPAL_TARGET)
include("${CMAKE_CURRENT_LIST_DIR}/linux-target.cmake")

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${TESSPAL_TRIPLE}")

set(CMAKE_C_COMPILER ${TESSPAL_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TESSPAL_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${TESSPAL_QEMU})
if(NOT TESSPAL_CPU STREQUAL "-")
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${TESSPAL_CPU})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TESSPAL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
