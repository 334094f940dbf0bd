# SPDX-License-Identifier: MIT
# Build the programs for WebAssembly, wasm32-wasi, with Debian's clang and
# its WASI sysroot (packages wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32 and lld-14), which
# install under /usr.  The programs are stripped: their debug information
# is most of their size, and the web page carries them.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--strip-all")
