# The Windows x86-64, Windows x86 and macOS x86-64 plug-in files, cross-built from the native
# build, their checks, and the host package.
#
# Each Windows file is a sub-build with its own toolchain file; the macOS bundle is compiled
# with clang for x86_64-apple-macos and linked with ld64.lld against the project's stand-in
# SDK (host/macos-sdk). Where a toolchain is missing, its file is not built, the package target
# says what is missing, and its tests report themselves skipped on one line.

set(cross_dir "${PROJECT_BINARY_DIR}/cross")
set(cross_missing)

find_program(MINGW64_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(MINGW64_OBJDUMP NAMES x86_64-w64-mingw32-objdump)
find_program(MINGW32_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++)
find_program(MINGW32_OBJDUMP NAMES i686-w64-mingw32-objdump)
find_program(MAC_CLANG NAMES clang++ clang++-22 clang++-19 clang++-16 clang++-14)
find_program(MAC_LD64 NAMES ld64.lld ld64.lld-22 ld64.lld-19 ld64.lld-16 ld64.lld-14)
find_program(LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-22 llvm-objdump-19 llvm-objdump-14)
find_program(LLVM_NM NAMES llvm-nm llvm-nm-22 llvm-nm-19 llvm-nm-14)
find_program(WINE NAMES wine)

set(cross_outputs)

# --- Windows: a sub-build per architecture ---
function(add_windows_plugin name toolchain compiler objdump bits file)
  set(dir "${cross_dir}/${name}")
  if(NOT compiler OR NOT objdump)
    list(APPEND cross_missing "${name}: the mingw-w64 toolchain (g++-mingw-w64-${bits})")
    set(cross_missing "${cross_missing}" PARENT_SCOPE)
    return()
  endif()
  add_custom_target(cross_${name} ALL
    COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${dir}"
            --toolchain "${PROJECT_SOURCE_DIR}/cmake/toolchains/${toolchain}"
            -DCMAKE_BUILD_TYPE=Release -DMORVANE_WERROR=${MORVANE_WERROR}
    COMMAND "${CMAKE_COMMAND}" --build "${dir}"
    COMMENT "Cross-building ${file}" VERBATIM)
  set(cross_outputs ${cross_outputs} "${dir}/externals/${file}" PARENT_SCOPE)
  set(${name}_dir "${dir}" PARENT_SCOPE)
endfunction()

add_windows_plugin(windows-x64 mingw-x86_64.cmake "${MINGW64_CXX}" "${MINGW64_OBJDUMP}" x86-64
                   "morvane~.mxe64")
add_windows_plugin(windows-x86 mingw-i686.cmake "${MINGW32_CXX}" "${MINGW32_OBJDUMP}" i686
                   "morvane~.mxe")

# --- macOS: the bundle morvane~.mxo ---
set(mac_bundle "${cross_dir}/macos/morvane~.mxo")
if(MAC_CLANG AND MAC_LD64)
  set(sdk "${PROJECT_SOURCE_DIR}/host/macos-sdk")
  set(mac_objects)
  set(mac_flags --target=x86_64-apple-macos10.13 -std=c++17 -O2 -DNDEBUG
      -ffp-contract=off -fno-fast-math -fno-builtin -fno-exceptions -fno-rtti
      -fvisibility=hidden -fvisibility-inlines-hidden -nostdinc++ -nostdlibinc
      -isystem "${sdk}/usr/include" -I "${PROJECT_SOURCE_DIR}/source/audio/morvane~"
      -I "${PROJECT_SOURCE_DIR}/host/api" -Wall -Wextra -Werror)
  file(GLOB mac_headers "${PROJECT_SOURCE_DIR}/source/audio/morvane~/*.h"
       "${PROJECT_SOURCE_DIR}/host/api/*.h" "${sdk}/usr/include/*")
  foreach(source Morvane.cpp morvane~.cpp)
    set(object "${cross_dir}/macos/obj/${source}.o")
    add_custom_command(OUTPUT "${object}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${cross_dir}/macos/obj"
      COMMAND "${MAC_CLANG}" ${mac_flags} -c "${PROJECT_SOURCE_DIR}/source/audio/morvane~/${source}"
              -o "${object}"
      DEPENDS "${PROJECT_SOURCE_DIR}/source/audio/morvane~/${source}" ${mac_headers} VERBATIM)
    list(APPEND mac_objects "${object}")
  endforeach()

  set(MACOSX_BUNDLE_EXECUTABLE_NAME "morvane~")
  set(MACOSX_BUNDLE_GUI_IDENTIFIER "org.morvane.morvane-tilde")
  set(MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}")
  configure_file("${PROJECT_SOURCE_DIR}/host/macos/Info.plist.in" "${cross_dir}/macos/Info.plist")

  # Five audio calls bind to the MaxAudioAPI framework; the other host calls are looked up in
  # the host process when the bundle is loaded.
  add_custom_command(OUTPUT "${mac_bundle}/Contents/MacOS/morvane~"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${mac_bundle}/Contents/MacOS"
    COMMAND "${MAC_LD64}" -arch x86_64 -platform_version macos 10.13 10.13 -bundle
            -o "${mac_bundle}/Contents/MacOS/morvane~" ${mac_objects}
            "${sdk}/usr/lib/libSystem.tbd"
            "${sdk}/Frameworks/MaxAudioAPI.framework/MaxAudioAPI.tbd"
            -undefined dynamic_lookup -exported_symbol _main -dead_strip
    COMMAND "${CMAKE_COMMAND}" -E copy "${cross_dir}/macos/Info.plist"
            "${mac_bundle}/Contents/Info.plist"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/host/macos/PkgInfo"
            "${mac_bundle}/Contents/PkgInfo"
    DEPENDS ${mac_objects} "${cross_dir}/macos/Info.plist" "${PROJECT_SOURCE_DIR}/host/macos/PkgInfo"
            "${sdk}/usr/lib/libSystem.tbd" "${sdk}/Frameworks/MaxAudioAPI.framework/MaxAudioAPI.tbd"
    COMMENT "Cross-building morvane~.mxo" VERBATIM)
  add_custom_target(cross_macos ALL DEPENDS "${mac_bundle}/Contents/MacOS/morvane~")
  list(APPEND cross_outputs "${mac_bundle}")
else()
  list(APPEND cross_missing "macos: clang and ld64.lld (Debian's clang, lld)")
endif()

# --- Checks ---
if(MORVANE_BUILD_TESTS)
  set(skip 77)
  function(add_skippable_test name reason)
    add_test(NAME ${name} COMMAND "${CMAKE_COMMAND}" -E echo "${name}: skipped: ${reason}")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
  endfunction()

  set(linux_plugin "$<TARGET_FILE:morvane_plugin>")
  set(native_runner "$<TARGET_FILE:morvane_scenarios>")
  foreach(arch x64 x86)
    if(arch STREQUAL x64)
      set(objdump "${MINGW64_OBJDUMP}")
      set(file "morvane~.mxe64")
      set(bits 64)
    else()
      set(objdump "${MINGW32_OBJDUMP}")
      set(file "morvane~.mxe")
      set(bits 32)
    endif()
    set(dir "${windows-${arch}_dir}")
    if(dir)
      add_test(NAME windows_${arch}_plugin_symbols
        COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_windows_plugin.sh" "${objdump}"
                "${dir}/externals/${file}" ${bits})
      if(WINE)
        add_test(NAME windows_${arch}_under_wine
          COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/run_under_wine.sh" "${WINE}"
                  "${dir}/bin/morvane-scenarios.exe" "${dir}/externals/${file}"
                  "${native_runner}" "${linux_plugin}" "${PROJECT_BINARY_DIR}/wine" ${bits})
        set_tests_properties(windows_${arch}_under_wine PROPERTIES
          SKIP_RETURN_CODE ${skip} RESOURCE_LOCK wine TIMEOUT 600)
      else()
        add_skippable_test(windows_${arch}_under_wine "wine is not installed")
      endif()
    else()
      add_skippable_test(windows_${arch}_plugin_symbols "no mingw-w64 toolchain for ${arch}")
      add_skippable_test(windows_${arch}_under_wine "no mingw-w64 toolchain for ${arch}")
    endif()
  endforeach()

  if(TARGET cross_macos AND LLVM_OBJDUMP AND LLVM_NM)
    add_test(NAME macos_bundle_structure
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_macos_bundle.sh" "${LLVM_OBJDUMP}"
              "${LLVM_NM}" "${mac_bundle}")
  else()
    add_skippable_test(macos_bundle_structure "clang, ld64.lld or llvm-objdump/llvm-nm missing")
  endif()
endif()

# --- The host package ---
set(package_root "${PROJECT_BINARY_DIR}/package/morvane~")
set(package_zip "${PROJECT_BINARY_DIR}/morvane~-${PROJECT_VERSION}.zip")
if(cross_missing)
  string(REPLACE ";" "; " missing_text "${cross_missing}")
  add_custom_target(host-package
    COMMAND "${CMAKE_COMMAND}" -E echo "cannot build the host package, missing: ${missing_text}"
    COMMAND "${CMAKE_COMMAND}" -E false VERBATIM)
else()
  set(copy_help_and_docs)
  foreach(folder help docs)
    if(EXISTS "${PROJECT_SOURCE_DIR}/${folder}")
      list(APPEND copy_help_and_docs COMMAND "${CMAKE_COMMAND}" -E copy_directory
           "${PROJECT_SOURCE_DIR}/${folder}" "${package_root}/${folder}")
    endif()
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/host/package-info.json.in"
                 "${PROJECT_BINARY_DIR}/package-info.json" @ONLY)
  add_custom_target(host-package
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${package_root}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_root}/externals"
            "${package_root}/help" "${package_root}/docs"
    COMMAND "${CMAKE_COMMAND}" -E copy "${windows-x64_dir}/externals/morvane~.mxe64"
            "${windows-x86_dir}/externals/morvane~.mxe" "${package_root}/externals"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${mac_bundle}"
            "${package_root}/externals/morvane~.mxo"
    ${copy_help_and_docs}
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_BINARY_DIR}/package-info.json" "${package_root}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${package_zip}"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${PROJECT_BINARY_DIR}/package"
            "${CMAKE_COMMAND}" -E tar cf "${package_zip}" --format=zip "morvane~"
    COMMAND "${CMAKE_COMMAND}" -E echo "host package: ${package_zip}"
    VERBATIM)
  add_dependencies(host-package cross_windows-x64 cross_windows-x86 cross_macos)
endif()
