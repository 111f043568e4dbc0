# SPDX-License-Identifier: MIT
# The browser build: the engine in WebAssembly, the Web Audio module around it (the npm package
# morvane-worklet, and its tarball), and the playground page, into build/<preset>/web.
#
# The module is compiled by clang for wasm32 against WASI's libc (for memcpy and memset only:
# the engine calls no system math) with the flags of every other build (no contraction, no
# fast-math), and imports nothing. Where clang's wasm32 toolchain is missing, nothing of this is
# built and the web tests report themselves skipped on one line.

set(MORVANE_WASI_SYSROOT "/usr" CACHE PATH "Where WASI's include/wasm32-wasi and lib/wasm32-wasi are")
find_program(WASM_CXX NAMES clang++-22 clang++-21 clang++-20 clang++-19 clang++)
find_program(NODE NAMES node nodejs)
find_program(NPM NAMES npm)

set(wasm_include "${MORVANE_WASI_SYSROOT}/include/wasm32-wasi")
set(wasm_lib "${MORVANE_WASI_SYSROOT}/lib/wasm32-wasi")
set(wasm_flags --target=wasm32-wasip1 -std=c++17 -O2 -ffp-contract=off -fno-fast-math
    -fno-exceptions -DMORVANE_MATH_INLINE -DNDEBUG -isystem "${wasm_include}/c++/v1"
    -isystem "${wasm_include}" "-L${wasm_lib}" "-B${wasm_lib}" -Wall -Wextra -Werror)

# Whether the toolchain links a C++ program for wasm32 (a command, with the C++ library, as
# the tests' programs are).
set(WEB_BUILD OFF)
set(web_missing "")
if(NOT WASM_CXX)
  set(web_missing "no clang++ (Debian: clang-22)")
else()
  set(probe_dir "${PROJECT_BINARY_DIR}/CMakeFiles/wasm-probe")
  file(WRITE "${probe_dir}/probe.cpp" "#include <vector>\n#include <cstdio>\nint main() { std::vector<int> v(3); std::printf(\"%zu\", v.size()); }\n")
  execute_process(COMMAND "${WASM_CXX}" ${wasm_flags} "${probe_dir}/probe.cpp" -o "${probe_dir}/probe.wasm"
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_VARIABLE probe_error)
  if(probe_result EQUAL 0)
    set(WEB_BUILD ON)
  else()
    set(web_missing "clang cannot link for wasm32 (Debian: lld-22 wasi-libc libc++-22-dev-wasm32 libc++abi-22-dev-wasm32 libclang-rt-22-dev-wasm32)")
  endif()
endif()

if(NOT WEB_BUILD)
  message(STATUS "Browser build skipped: ${web_missing}")
  return()
endif()

set(web_source "${PROJECT_SOURCE_DIR}/source/audio/morvane~/web")
set(engine_source "${PROJECT_SOURCE_DIR}/source/audio/morvane~")
set(web_dir "${PROJECT_BINARY_DIR}/web")
set(worklet_dir "${web_dir}/morvane-worklet")
set(engine_files "${engine_source}/Morvane.cpp" "${engine_source}/Morvane.h"
    "${engine_source}/MorvaneMath.h" "${engine_source}/detail/MorvaneMathLanes.h"
    "${engine_source}/InletSignals.h")

# The engine's modules: reactors (no main), their functions exported by name, stripped.
# morvane.wasm uses WebAssembly's 128-bit SIMD for the math's lanes (every current browser runs
# it); morvane-scalar.wasm, the same without, is what the module loads where SIMD is missing.
# Both render the same bits. One instance serves every node of an audio context, its memory
# growing by an engine (under a kilobyte) per node: 64 MiB holds the shared vectors and about 100,000
# engines, a bound that only a runaway page reaches.
set(MORVANE_WASM_MAX_MEMORY 67108864)
set(wasm_module "${worklet_dir}/morvane.wasm")
set(wasm_scalar_module "${worklet_dir}/morvane-scalar.wasm")
foreach(variant simd scalar)
  if(variant STREQUAL simd)
    set(output "${wasm_module}")
    set(simd_flag -msimd128)
  else()
    set(output "${wasm_scalar_module}")
    set(simd_flag)
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${worklet_dir}"
    COMMAND "${WASM_CXX}" ${wasm_flags} ${simd_flag} -fno-rtti -nostdlib++ -mexec-model=reactor
            -Wl,--no-entry -Wl,--strip-all -Wl,--gc-sections "-Wl,--max-memory=${MORVANE_WASM_MAX_MEMORY}"
            "-I${engine_source}"
            "${web_source}/morvane_wasm.cpp" "${engine_source}/Morvane.cpp" -o "${output}"
    DEPENDS "${web_source}/morvane_wasm.cpp" ${engine_files}
    COMMENT "Compiling the engine for WebAssembly (${variant})" VERBATIM)
endforeach()

# The npm package's other files, and the page's.
set(worklet_files "${wasm_module}" "${wasm_scalar_module}")
foreach(name morvane-worklet.js morvane-processor.js morvane-worklet.d.ts README.md)
  add_custom_command(OUTPUT "${worklet_dir}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${web_source}/${name}" "${worklet_dir}/${name}"
    DEPENDS "${web_source}/${name}" VERBATIM)
  list(APPEND worklet_files "${worklet_dir}/${name}")
endforeach()
add_custom_command(OUTPUT "${worklet_dir}/LICENSE"
  COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/LICENSE" "${worklet_dir}/LICENSE"
  DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE" VERBATIM)
configure_file("${web_source}/package.json.in" "${worklet_dir}/package.json" @ONLY)
list(APPEND worklet_files "${worklet_dir}/LICENSE" "${worklet_dir}/package.json")

set(page_files)
foreach(name index.html playground.css playground.js scope-processor.js bench.html bench.js)
  add_custom_command(OUTPUT "${web_dir}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/web/${name}" "${web_dir}/${name}"
    DEPENDS "${PROJECT_SOURCE_DIR}/web/${name}" VERBATIM)
  list(APPEND page_files "${web_dir}/${name}")
endforeach()

# The tarball that `npm install` takes (npm pack: no network, no publishing).
set(web_outputs ${worklet_files} ${page_files})
if(NPM)
  set(WORKLET_TARBALL "${PROJECT_BINARY_DIR}/morvane-worklet-${PROJECT_VERSION}.tgz")
  add_custom_command(OUTPUT "${WORKLET_TARBALL}"
    COMMAND "${NPM}" pack --offline --silent --pack-destination "${PROJECT_BINARY_DIR}"
    WORKING_DIRECTORY "${worklet_dir}"
    DEPENDS ${worklet_files} COMMENT "Packing the npm package morvane-worklet" VERBATIM)
  list(APPEND web_outputs "${WORKLET_TARBALL}")
else()
  message(STATUS "The npm tarball of morvane-worklet is skipped: no npm")
endif()
add_custom_target(web ALL DEPENDS ${web_outputs})
