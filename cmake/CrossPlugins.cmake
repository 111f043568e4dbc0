# SPDX-License-Identifier: MIT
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
find_program(MAC_LIPO NAMES llvm-lipo llvm-lipo-22 llvm-lipo-19 llvm-lipo-16 llvm-lipo-14)
find_program(WINE NAMES wine)
find_package(Python3 COMPONENTS Interpreter)

set(cross_outputs)

# A release sub-build of the whole project with its own toolchain file, into cross/NAME: the
# target cross_NAME, and NAME_dir set to its build tree. Extra arguments go to its configure.
function(add_cross_subbuild name toolchain comment)
  set(dir "${cross_dir}/${name}")
  add_custom_target(cross_${name} ALL
    COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${dir}"
            --toolchain "${PROJECT_SOURCE_DIR}/cmake/toolchains/${toolchain}"
            -DCMAKE_BUILD_TYPE=Release -DMORVANE_WERROR=${MORVANE_WERROR} ${ARGN}
    COMMAND "${CMAKE_COMMAND}" --build "${dir}"
    COMMENT "${comment}" VERBATIM)
  set(${name}_dir "${dir}" PARENT_SCOPE)
endfunction()

# --- Windows: a sub-build per architecture, with the Max file and the Pd external ---
function(add_windows_plugin name toolchain compiler objdump bits file)
  if(NOT compiler OR NOT objdump)
    list(APPEND cross_missing "${name}: the mingw-w64 toolchain (g++-mingw-w64-${bits})")
    set(cross_missing "${cross_missing}" PARENT_SCOPE)
    return()
  endif()
  add_cross_subbuild(${name} ${toolchain} "Cross-building ${file}"
                     "-DMORVANE_PD_INCLUDE_DIR=${PD_INCLUDE_DIR}"
                     "-DMORVANE_SC_INCLUDE_DIR=${SC_INCLUDE_DIR}" ${ARGN})
  set(cross_outputs ${cross_outputs} "${${name}_dir}/externals/${file}" PARENT_SCOPE)
  set(${name}_dir "${${name}_dir}" PARENT_SCOPE)
endfunction()

# The LV2 headers reach the cross builds as a folder of their own holding only lv2/, a link to
# the system's, so that no other system header is found in place of the toolchain's.
set(lv2_cross_headers)
if(MORVANE_LV2_HEADERS)
  set(lv2_cross_headers "${cross_dir}/lv2-headers")
  file(MAKE_DIRECTORY "${lv2_cross_headers}")
  file(CREATE_LINK "${MORVANE_LV2_HEADERS}/lv2" "${lv2_cross_headers}/lv2" SYMBOLIC)
endif()
add_windows_plugin(windows-x64 mingw-x86_64.cmake "${MINGW64_CXX}" "${MINGW64_OBJDUMP}" x86-64
                   "morvane~.mxe64" "-DMORVANE_LV2_INCLUDE_DIR=${lv2_cross_headers}")
add_windows_plugin(windows-x86 mingw-i686.cmake "${MINGW32_CXX}" "${MINGW32_OBJDUMP}" i686
                   "morvane~.mxe")

# --- Linux arm64: the engine's portable math path, played under qemu ---
# Not shipped: it shows that the code the arm64 macOS slices run (no x86 vector code) renders
# the same bits as the x86-64 build.
find_program(ARM64_CXX NAMES aarch64-linux-gnu-g++)
find_program(QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(ARM64_CXX)
  add_cross_subbuild(linux-arm64 aarch64-linux.cmake
                     "Cross-building the Linux arm64 plug-in file and runner")
endif()

# --- macOS: the bundle morvane~.mxo and the Pd external morvane~.d_fat ---
# Each is one universal file with an x86-64 slice (macOS 10.11 and later, as the host's
# framework's x86-64 slice: Intel Macs, and Max or Pd under Rosetta) and an arm64 slice (macOS
# 11 and later, as the framework's arm64 slice: Apple Silicon natively), each linked with an
# ad-hoc code signature (Apple Silicon refuses unsigned code) and combined by llvm-lipo. The Max
# bundle is then sealed as a whole, as the host's SDK signs its bundles.
set(mac_bundle "${cross_dir}/macos/morvane~.mxo")
set(mac_pd_external "${cross_dir}/macos-pd/morvane~.d_fat")
set(mac_architectures x86_64 arm64)
set(mac_min_x86_64 10.11)
set(mac_min_arm64 11.0)
if(MAC_CLANG AND MAC_LD64 AND MAC_LIPO AND Python3_Interpreter_FOUND)
  set(sdk "${PROJECT_SOURCE_DIR}/host/macos-sdk")
  set(engine_dir "${PROJECT_SOURCE_DIR}/source/audio/morvane~")
  file(GLOB mac_headers "${engine_dir}/*.h" "${PROJECT_SOURCE_DIR}/host/api/*.h" "${sdk}/usr/include/*")

  # mac_universal(OUTPUT out TARGET name SOURCES ... INCLUDES ... LINK ... EXPORT symbol...
  #               DEPENDS ... [SEAL bundle])
  # Compiles SOURCES for each architecture, links each slice (-bundle, only the EXPORT symbols
  # exported, LINK added to the link line, ad-hoc signed) and combines the slices into OUTPUT.
  # With SEAL, OUTPUT is the executable of that bundle, whose Info.plist and PkgInfo are made
  # elsewhere: the bundle is sealed as codesign seals one (tools/macos/seal_bundle.py writes its
  # CodeResources and signs each slice again over Info.plist and it) before the slices are
  # combined; a plain file keeps the linker's signature.
  function(mac_universal)
    cmake_parse_arguments(arg "" "OUTPUT;TARGET;SEAL"
                          "SOURCES;INCLUDES;LINK;DEPENDS;EXPORT" ${ARGN})
    set(exported)
    foreach(symbol ${arg_EXPORT})
      list(APPEND exported -exported_symbol ${symbol})
    endforeach()
    get_filename_component(file_name "${arg_OUTPUT}" NAME)
    set(work "${cross_dir}/${arg_TARGET}")
    set(slices)
    foreach(arch ${mac_architectures})
      set(min "${mac_min_${arch}}")
      set(objects)
      foreach(source ${arg_SOURCES})
        get_filename_component(source_name "${source}" NAME)
        set(object "${work}/${arch}/obj/${source_name}.o")
        add_custom_command(OUTPUT "${object}"
          COMMAND "${CMAKE_COMMAND}" -E make_directory "${work}/${arch}/obj"
          COMMAND "${MAC_CLANG}" --target=${arch}-apple-macos${min} -std=c++17 -O2 -DNDEBUG
                  -ffp-contract=off -fno-fast-math -fno-builtin -fno-exceptions -fno-rtti
                  -DMORVANE_MATH_INLINE
                  -fvisibility=hidden -fvisibility-inlines-hidden -nostdinc++ -nostdlibinc
                  -isystem "${sdk}/usr/include" ${arg_INCLUDES} -Wall -Wextra -Werror
                  -c "${source}" -o "${object}"
          DEPENDS "${source}" ${mac_headers} ${arg_DEPENDS} VERBATIM)
        list(APPEND objects "${object}")
      endforeach()
      # The slice is linked under the file's own name, which the signature records as its
      # identifier. It is compiled without debug data, and never stripped or changed after this
      # link signs it, which would break the signature (a bundle's seal signs it again).
      set(slice "${work}/${arch}/${file_name}")
      add_custom_command(OUTPUT "${slice}"
        COMMAND "${MAC_LD64}" -arch ${arch} -platform_version macos ${min} ${min} -bundle
                -o "${slice}" ${objects} "${sdk}/usr/lib/libSystem.tbd" ${arg_LINK}
                -undefined dynamic_lookup ${exported} -dead_strip
                -adhoc_codesign
        DEPENDS ${objects} "${sdk}/usr/lib/libSystem.tbd" ${arg_DEPENDS}
        COMMENT "Linking ${file_name} for ${arch}" VERBATIM)
      list(APPEND slices "${slice}")
    endforeach()
    if(arg_SEAL)
      set(seal_arguments)
      set(sealed_slices)
      foreach(slice ${slices})
        get_filename_component(slice_dir "${slice}" DIRECTORY)
        list(APPEND seal_arguments "${slice}" "${slice_dir}/sealed/${file_name}")
        list(APPEND sealed_slices "${slice_dir}/sealed/${file_name}")
      endforeach()
      set(seal_script "${PROJECT_SOURCE_DIR}/tools/macos/seal_bundle.py")
      add_custom_command(
        OUTPUT ${sealed_slices} "${arg_SEAL}/Contents/_CodeSignature/CodeResources"
        COMMAND "${Python3_EXECUTABLE}" "${seal_script}" "${arg_SEAL}" ${seal_arguments}
        DEPENDS ${slices} "${seal_script}" "${arg_SEAL}/Contents/Info.plist"
                "${arg_SEAL}/Contents/PkgInfo"
        COMMENT "Sealing ${file_name}'s bundle" VERBATIM)
      set(slices ${sealed_slices})
    endif()
    get_filename_component(output_dir "${arg_OUTPUT}" DIRECTORY)
    add_custom_command(OUTPUT "${arg_OUTPUT}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
      COMMAND "${MAC_LIPO}" -create ${slices} -output "${arg_OUTPUT}"
      DEPENDS ${slices} COMMENT "Combining ${file_name} (x86_64, arm64)" VERBATIM)
  endfunction()

  # Max: five audio calls bind to the MaxAudioAPI framework; the other host calls are looked up
  # in the host process when the bundle is loaded.
  set(max_binary "${mac_bundle}/Contents/MacOS/morvane~")
  mac_universal(OUTPUT "${max_binary}" TARGET macos EXPORT _main SEAL "${mac_bundle}"
    SOURCES "${engine_dir}/Morvane.cpp" "${engine_dir}/morvane~.cpp"
    INCLUDES -I "${engine_dir}" -I "${PROJECT_SOURCE_DIR}/host/api"
    LINK "${sdk}/Frameworks/MaxAudioAPI.framework/MaxAudioAPI.tbd"
    DEPENDS "${sdk}/Frameworks/MaxAudioAPI.framework/MaxAudioAPI.tbd")
  set(MACOSX_BUNDLE_EXECUTABLE_NAME "morvane~")
  set(MACOSX_BUNDLE_GUI_IDENTIFIER "org.morvane.morvane-tilde")
  set(MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}")
  configure_file("${PROJECT_SOURCE_DIR}/host/macos/Info.plist.in" "${cross_dir}/macos/Info.plist")
  add_custom_command(OUTPUT "${mac_bundle}/Contents/Info.plist" "${mac_bundle}/Contents/PkgInfo"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${mac_bundle}/Contents"
    COMMAND "${CMAKE_COMMAND}" -E copy "${cross_dir}/macos/Info.plist"
            "${mac_bundle}/Contents/Info.plist"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/host/macos/PkgInfo"
            "${mac_bundle}/Contents/PkgInfo"
    DEPENDS "${cross_dir}/macos/Info.plist" "${PROJECT_SOURCE_DIR}/host/macos/PkgInfo" VERBATIM)
  add_custom_target(cross_macos ALL
    DEPENDS "${max_binary}" "${mac_bundle}/Contents/Info.plist" "${mac_bundle}/Contents/PkgInfo")
  list(APPEND cross_outputs "${mac_bundle}")

  # Pd: every Pd call is looked up in the Pd process (Pd's own -undefined dynamic_lookup).
  if(PD_INCLUDE_DIR)
    set(pd_source_dir "${PROJECT_SOURCE_DIR}/source/audio/morvane~-pd")
    mac_universal(OUTPUT "${mac_pd_external}" TARGET macos-pd EXPORT _morvane_tilde_setup
      SOURCES "${engine_dir}/Morvane.cpp" "${pd_source_dir}/morvane~-pd.cpp"
      INCLUDES -I "${engine_dir}" -isystem "${PD_INCLUDE_DIR}")
    add_custom_target(cross_macos_pd ALL DEPENDS "${mac_pd_external}")
    list(APPEND cross_outputs "${mac_pd_external}")
  endif()

  # SuperCollider: the server hands the plug-in its interface table, so nothing is looked up;
  # the plug-in is zipped in its extension folder for macOS.
  if(SC_INCLUDE_DIR)
    set(sc_source_dir "${PROJECT_SOURCE_DIR}/source/audio/morvane~-sc")
    set(mac_sc_extension "${cross_dir}/macos-sc/morvane")
    set(mac_sc_plugin "${mac_sc_extension}/plugins/MorvaneUGens.scx")
    mac_universal(OUTPUT "${mac_sc_plugin}" TARGET macos-sc-build
      EXPORT _load _api_version _server_type
      SOURCES "${engine_dir}/Morvane.cpp" "${sc_source_dir}/MorvaneUGens.cpp"
      INCLUDES -I "${engine_dir}" -isystem "${SC_INCLUDE_DIR}/plugin_interface"
               -isystem "${SC_INCLUDE_DIR}/common")
    set(mac_sc_zip "${PROJECT_BINARY_DIR}/morvane-supercollider-${PROJECT_VERSION}-macos-universal.zip")
    # The Linux folder's other files copied beside the plug-in, and zipped by name with it (a
    # file left in the folder by an earlier build is not); zipped again when one of them changes.
    set(mac_sc_copies)
    set(mac_sc_copied)
    set(mac_sc_zipped morvane/plugins/MorvaneUGens.scx)
    foreach(file ${MORVANE_SC_EXTENSION_FILES})
      get_filename_component(folder "${mac_sc_extension}/${file}" DIRECTORY)
      list(APPEND mac_sc_copies COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
           COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_BINARY_DIR}/sc/morvane/${file}"
                   "${mac_sc_extension}/${file}")
      list(APPEND mac_sc_zipped "morvane/${file}")
      list(APPEND mac_sc_copied "${PROJECT_BINARY_DIR}/sc/morvane/${file}")
    endforeach()
    add_custom_command(OUTPUT "${mac_sc_zip}"
      ${mac_sc_copies}
      COMMAND "${CMAKE_COMMAND}" -E rm -f "${mac_sc_zip}"
      COMMAND "${CMAKE_COMMAND}" -E tar cf "${mac_sc_zip}" --format=zip ${mac_sc_zipped}
      WORKING_DIRECTORY "${cross_dir}/macos-sc"
      DEPENDS "${mac_sc_plugin}" morvane_sc_extension ${mac_sc_copied}
      COMMENT "Zipping the SuperCollider extension for macOS" VERBATIM)
    add_custom_target(cross_macos_sc ALL DEPENDS "${mac_sc_zip}")
    list(APPEND cross_outputs "${mac_sc_zip}")
  endif()

  # LV2: the bundle folder morvane.lv2 with the library morvane.dylib, which LV2 hosts dlopen
  # (lv2_descriptor its only export; the C++ library's nothrow new and delete from libc++,
  # the rest from libSystem), the manifest naming it and the Linux bundle's other data files;
  # zipped for macOS.
  if(MORVANE_LV2_HEADERS AND TARGET morvane_lv2)
    set(lv2_source_dir "${PROJECT_SOURCE_DIR}/source/audio/morvane~-lv2")
    set(voice_dir "${PROJECT_SOURCE_DIR}/source/audio/morvane-voice")
    set(mac_lv2_bundle "${cross_dir}/macos-lv2/morvane.lv2")
    set(mac_lv2_binary "${mac_lv2_bundle}/morvane.dylib")
    file(GLOB mac_lv2_headers "${lv2_source_dir}/*.h" "${voice_dir}/*.h")
    mac_universal(OUTPUT "${mac_lv2_binary}" TARGET macos-lv2-build EXPORT _lv2_descriptor
      SOURCES "${engine_dir}/Morvane.cpp" "${engine_dir}/MorvaneMath.cpp"
              "${voice_dir}/MonoVoice.cpp" "${voice_dir}/MonoSynth.cpp"
              "${lv2_source_dir}/Lv2Descriptors.cpp" "${lv2_source_dir}/OscillatorPlugin.cpp"
              "${lv2_source_dir}/InstrumentPlugin.cpp" "${lv2_source_dir}/MinSweepActivation.cpp"
      INCLUDES -I "${engine_dir}" -I "${voice_dir}" -isystem "${lv2_cross_headers}"
      LINK "${sdk}/usr/lib/libc++.tbd"
      DEPENDS ${mac_lv2_headers} "${sdk}/usr/lib/libc++.tbd")
    set(LV2_BINARY morvane.dylib)
    configure_file("${lv2_source_dir}/bundle/manifest.ttl.in" "${mac_lv2_bundle}/manifest.ttl"
                   @ONLY)
    set(mac_lv2_data)
    set(mac_lv2_copies)
    foreach(file ${MORVANE_LV2_DATA_FILES})
      if(NOT file STREQUAL "manifest.ttl")
        list(APPEND mac_lv2_data "${mac_lv2_bundle}/${file}")
        list(APPEND mac_lv2_copies "${MORVANE_LV2_BUNDLE_DIR}/${file}")
      endif()
    endforeach()
    add_custom_command(OUTPUT ${mac_lv2_data}
      COMMAND "${CMAKE_COMMAND}" -E copy ${mac_lv2_copies} "${mac_lv2_bundle}"
      DEPENDS ${mac_lv2_copies} COMMENT "Copying the LV2 bundle's data files for macOS" VERBATIM)
    include("${PROJECT_SOURCE_DIR}/cmake/Lv2BundleZip.cmake")
    set(mac_lv2_zip "${PROJECT_BINARY_DIR}/morvane-lv2-${PROJECT_VERSION}-macos-universal.zip")
    add_lv2_bundle_zip(TARGET cross_macos_lv2 ZIP "${mac_lv2_zip}" BUNDLE "${mac_lv2_bundle}"
                       BINARY morvane.dylib DEPENDS "${mac_lv2_binary}")
    list(APPEND cross_outputs "${mac_lv2_zip}")
  endif()
else()
  list(APPEND cross_missing
       "macos: clang, ld64.lld, llvm-lipo and python3 (Debian's clang, lld, llvm, python3)")
endif()

# --- Checks ---
if(MORVANE_BUILD_TESTS)
  get_property(tests_before DIRECTORY PROPERTY TESTS)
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
    if(dir AND PD_INCLUDE_DIR)
      if(arch STREQUAL x64)
        set(pd_file "morvane~.m_amd64")
      else()
        set(pd_file "morvane~.m_i386")
      endif()
      add_test(NAME windows_${arch}_pd_external_symbols
        COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_windows_pd_external.sh" "${objdump}"
                "${dir}/pd/${pd_file}" ${bits})
      # Pd itself built for Windows from Debian's source package, playing the external under
      # Wine: the same test cases as the Linux Pd tests.
      if(arch STREQUAL x64)
        set(pd_arch x86_64)
      else()
        set(pd_arch i686)
      endif()
      if(WINE AND Python3_Interpreter_FOUND AND TARGET pd_reference)
        add_test(NAME windows_${arch}_pd_under_wine
          COMMAND "${PROJECT_SOURCE_DIR}/tests/pd/windows/run_pd_tests_under_wine.sh" "${WINE}"
                  ${pd_arch} "${dir}/pd" "$<TARGET_FILE:pd_reference>" "${Python3_EXECUTABLE}"
                  "${PROJECT_BINARY_DIR}/pd-windows" floats signals sync bang nan fm-block-1 block-change
                  arguments help)
        set_tests_properties(windows_${arch}_pd_under_wine PROPERTIES
          SKIP_RETURN_CODE ${skip} RESOURCE_LOCK wine TIMEOUT 900 LABELS pd)
      else()
        add_skippable_test(windows_${arch}_pd_under_wine "wine, python3 or Pd (puredata-core) missing")
      endif()
    else()
      add_skippable_test(windows_${arch}_pd_external_symbols
                         "no mingw-w64 toolchain for ${arch} or no Pd headers (puredata-dev)")
      add_skippable_test(windows_${arch}_pd_under_wine
                         "no mingw-w64 toolchain for ${arch} or no Pd headers (puredata-dev)")
    endif()
    if(dir)
      add_test(NAME windows_${arch}_plugin_symbols
        COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_windows_plugin.sh" "${objdump}"
                "${dir}/externals/${file}" ${bits} "${Python3_EXECUTABLE}")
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

  if(TARGET cross_linux-arm64 AND QEMU_AARCH64)
    add_test(NAME linux_arm64_under_qemu
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/run_under_qemu.sh" "${QEMU_AARCH64}"
              "${linux-arm64_dir}/bin/morvane-scenarios" "${linux-arm64_dir}/externals/morvane~.so"
              "${native_runner}" "${linux_plugin}" "${PROJECT_BINARY_DIR}/qemu")
  else()
    add_skippable_test(linux_arm64_under_qemu
      "no arm64 toolchain or qemu (Debian: g++-aarch64-linux-gnu, qemu-user)")
  endif()

  if(TARGET cross_macos AND LLVM_OBJDUMP AND LLVM_NM AND Python3_Interpreter_FOUND)
    add_test(NAME macos_bundle_structure
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_macos_bundle.sh" "${LLVM_OBJDUMP}"
              "${LLVM_NM}" "${Python3_EXECUTABLE}" "${mac_bundle}")
    # The checker's plain-file mode on a file that keeps the linker's signature (the Pd external,
    # or the SuperCollider plug-in), its bundle mode on the sealed bundle.
    set(linker_signed_file)
    if(TARGET cross_macos_pd)
      set(linker_signed_file "${mac_pd_external}")
    elseif(TARGET cross_macos_sc)
      set(linker_signed_file "${mac_sc_plugin}")
    endif()
    add_test(NAME macos_signature_checker_catches_damage
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tests/cross/test_code_signature.py"
              "${mac_bundle}" ${linker_signed_file})
  else()
    foreach(name macos_bundle_structure macos_signature_checker_catches_damage)
      add_skippable_test(${name} "clang, ld64.lld, llvm-lipo, llvm-objdump/llvm-nm or python3 missing")
    endforeach()
  endif()
  if(TARGET cross_macos_pd AND LLVM_OBJDUMP AND LLVM_NM AND Python3_Interpreter_FOUND)
    add_test(NAME macos_pd_external_structure
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_macos_pd_external.sh" "${LLVM_OBJDUMP}"
              "${LLVM_NM}" "${Python3_EXECUTABLE}" "${mac_pd_external}")
  else()
    add_skippable_test(macos_pd_external_structure
      "clang, ld64.lld, llvm-lipo, llvm-objdump/llvm-nm, python3 or Pd's headers missing")
  endif()
  # The SuperCollider plug-ins, which no server here can load: their structure, and the macOS
  # zip as a user unpacks it (its layout, and the plug-in in it universal and signed).
  if(TARGET cross_macos_sc AND LLVM_OBJDUMP AND LLVM_NM AND Python3_Interpreter_FOUND)
    add_test(NAME macos_sc_plugin_structure
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_macos_sc_plugin.sh" "${LLVM_OBJDUMP}"
              "${LLVM_NM}" "${Python3_EXECUTABLE}" "${mac_sc_plugin}")
    add_test(NAME macos_sc_zip
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tests/cross/check_macos_sc_zip.py"
              "${LLVM_OBJDUMP}" "${LLVM_NM}" "${mac_sc_zip}")
  else()
    foreach(name macos_sc_plugin_structure macos_sc_zip)
      add_skippable_test(${name}
        "clang, ld64.lld, llvm-lipo, llvm-objdump/llvm-nm, python3 or SuperCollider's headers missing")
    endforeach()
  endif()
  if(TARGET cross_windows-x64 AND SC_INCLUDE_DIR AND MINGW64_OBJDUMP)
    # With unzip, the zip's plug-in is held to be the file checked.
    find_program(UNZIP_PROGRAM unzip)
    set(windows_sc_zip)
    if(UNZIP_PROGRAM)
      set(windows_sc_zip
          "${windows-x64_dir}/morvane-supercollider-${PROJECT_VERSION}-windows-x86_64.zip")
    endif()
    add_test(NAME windows_x64_sc_plugin_structure
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_windows_sc_plugin.sh" "${MINGW64_OBJDUMP}"
              "${windows-x64_dir}/sc/morvane/plugins/MorvaneUGens.scx" ${windows_sc_zip})
  else()
    add_skippable_test(windows_x64_sc_plugin_structure
      "the mingw-w64 toolchain or SuperCollider's headers missing")
  endif()
  if(TARGET cross_windows-x64 AND TARGET morvane_sc_scenarios AND WINE)
    add_test(NAME windows_x64_sc_plugin_under_wine
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/run_sc_under_wine.sh" "${WINE}"
              "${windows-x64_dir}/bin/morvane-sc-scenarios.exe"
              "${windows-x64_dir}/sc/morvane/plugins/MorvaneUGens.scx"
              "$<TARGET_FILE:morvane_sc_scenarios>" "$<TARGET_FILE:morvane_sc>"
              "${PROJECT_BINARY_DIR}/wine")
    set_tests_properties(windows_x64_sc_plugin_under_wine PROPERTIES
      SKIP_RETURN_CODE ${skip} RESOURCE_LOCK wine TIMEOUT 600 LABELS sc)
  else()
    add_skippable_test(windows_x64_sc_plugin_under_wine
      "the mingw-w64 toolchain, Wine or SuperCollider's headers missing")
  endif()
  # The LV2 bundles: the Windows and macOS folders' structure, the Windows library played under
  # Wine against the Linux one by the same minimal host, and the three platforms' zips.
  set(lv2_windows "${windows-x64_dir}/lv2/morvane.lv2")
  set(lv2_windows_zip "${windows-x64_dir}/morvane-lv2-${PROJECT_VERSION}-windows-x86_64.zip")
  set(lv2_have_windows OFF)
  if(TARGET cross_windows-x64 AND MORVANE_LV2_HEADERS AND TARGET morvane_lv2)
    set(lv2_have_windows ON)
  endif()
  if(lv2_have_windows AND Python3_Interpreter_FOUND)
    add_test(NAME windows_x64_lv2_structure
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_windows_lv2_bundle.sh" "${MINGW64_OBJDUMP}"
              "${Python3_EXECUTABLE}" "${lv2_windows}" "${MORVANE_LV2_BUNDLE_DIR}")
  else()
    add_skippable_test(windows_x64_lv2_structure
      "the mingw-w64 toolchain, the LV2 headers (lv2-dev) or python3 missing")
  endif()
  if(lv2_have_windows AND WINE)
    add_test(NAME windows_x64_lv2_under_wine
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/run_lv2_under_wine.sh" "${WINE}"
              "${windows-x64_dir}/bin/minimal-lv2-host.exe" "${lv2_windows}/morvane.dll"
              "$<TARGET_FILE:morvane_lv2_minimal_host>" "$<TARGET_FILE:morvane_lv2>"
              "${PROJECT_BINARY_DIR}/wine")
    set_tests_properties(windows_x64_lv2_under_wine PROPERTIES
      SKIP_RETURN_CODE ${skip} RESOURCE_LOCK wine TIMEOUT 600)
  else()
    add_skippable_test(windows_x64_lv2_under_wine
      "the mingw-w64 toolchain, Wine or the LV2 headers (lv2-dev) missing")
  endif()
  if(TARGET cross_macos_lv2 AND LLVM_OBJDUMP AND LLVM_NM)
    add_test(NAME macos_lv2_structure
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_macos_lv2_bundle.sh" "${LLVM_OBJDUMP}"
              "${LLVM_NM}" "${Python3_EXECUTABLE}" "${mac_lv2_bundle}"
              "${MORVANE_LV2_BUNDLE_DIR}")
  else()
    add_skippable_test(macos_lv2_structure
      "clang, ld64.lld, llvm-lipo, llvm-objdump/llvm-nm, python3 or the LV2 headers missing")
  endif()
  if(lv2_have_windows AND TARGET cross_macos_lv2)
    add_test(NAME lv2_zips
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tests/cross/check_lv2_zips.py"
              "${PROJECT_SOURCE_DIR}/LICENSE"
              "${PROJECT_SOURCE_DIR}/host/licences/winpthreads-notice.txt"
              "${PROJECT_SOURCE_DIR}/host/licences/lv2-headers-notice.txt"
              "${MORVANE_LV2_BUNDLE_DIR}"
              "linux=${MORVANE_LV2_ZIP}=$<TARGET_FILE:morvane_lv2>"
              "windows=${lv2_windows_zip}=${lv2_windows}/morvane.dll"
              "macos=${mac_lv2_zip}=${mac_lv2_binary}")
  else()
    add_skippable_test(lv2_zips
      "the Windows or the macOS LV2 bundle cannot be built here (mingw-w64, clang, lld or lv2-dev missing)")
  endif()

  # The version resource of every Windows file, and of the one in the SuperCollider zip; its
  # checker shown to refuse damaged copies of a 64-bit, a 32-bit and the GPL-covered file.
  set(versioned_files)
  set(versioned_samples)
  if(windows-x64_dir)
    list(APPEND versioned_files "${windows-x64_dir}/externals/morvane~.mxe64")
    list(APPEND versioned_samples "${windows-x64_dir}/externals/morvane~.mxe64")
    if(PD_INCLUDE_DIR)
      list(APPEND versioned_files "${windows-x64_dir}/pd/morvane~.m_amd64")
    endif()
    if(SC_INCLUDE_DIR)
      set(scx "${windows-x64_dir}/sc/morvane/plugins/MorvaneUGens.scx")
      list(APPEND versioned_files "${scx}"
           "${windows-x64_dir}/morvane-supercollider-${PROJECT_VERSION}-windows-x86_64.zip")
      list(APPEND versioned_samples "${scx}")
    endif()
    if(MORVANE_LV2_HEADERS AND TARGET morvane_lv2)
      list(APPEND versioned_files "${windows-x64_dir}/lv2/morvane.lv2/morvane.dll"
           "${windows-x64_dir}/morvane-lv2-${PROJECT_VERSION}-windows-x86_64.zip")
    endif()
  endif()
  if(windows-x86_dir)
    list(APPEND versioned_files "${windows-x86_dir}/externals/morvane~.mxe")
    list(APPEND versioned_samples "${windows-x86_dir}/externals/morvane~.mxe")
    if(PD_INCLUDE_DIR)
      list(APPEND versioned_files "${windows-x86_dir}/pd/morvane~.m_i386")
    endif()
  endif()
  if(versioned_files AND Python3_Interpreter_FOUND)
    add_test(NAME windows_version_resources
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tests/cross/check_version_resource.py"
              --version "${PROJECT_VERSION}" --licence "${PROJECT_SOURCE_DIR}/LICENSE"
              ${versioned_files})
    add_test(NAME windows_version_resource_checker_catches_damage
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tests/cross/test_version_resource.py"
              "${PROJECT_VERSION}" "${PROJECT_SOURCE_DIR}/LICENSE" ${versioned_samples})
  else()
    foreach(name windows_version_resources windows_version_resource_checker_catches_damage)
      add_skippable_test(${name} "no mingw-w64 toolchain or no python3")
    endforeach()
  endif()
  # The host-names checker refuses a file that asks the host for what it lacks: run on the real
  # files against a table changed in one place, and on a changed stub.
  if(Python3_Interpreter_FOUND)
    set(checker_files)
    if(TARGET cross_macos AND LLVM_OBJDUMP AND LLVM_NM)
      list(APPEND checker_files --macos "${LLVM_OBJDUMP}" "${LLVM_NM}"
           "${mac_bundle}/Contents/MacOS/morvane~")
    endif()
    if(windows-x64_dir)
      list(APPEND checker_files --windows "${MINGW64_OBJDUMP}"
           "${windows-x64_dir}/externals/morvane~.mxe64")
    endif()
    if(windows-x86_dir)
      list(APPEND checker_files --windows "${MINGW32_OBJDUMP}"
           "${windows-x86_dir}/externals/morvane~.mxe")
    endif()
    add_test(NAME host_names_checker_catches_faults
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tests/cross/test_check_host_names.py"
              "${PROJECT_SOURCE_DIR}/host/facts/host-names.txt"
              "${PROJECT_SOURCE_DIR}/host/macos-sdk/Frameworks/MaxAudioAPI.framework/MaxAudioAPI.tbd"
              ${checker_files})
  endif()
  # The checks of the cross-built files, labelled so that they can be run on their own
  # (ctest -L cross).
  get_property(tests_after DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests_after ${tests_before})
  set_property(TEST ${tests_after} APPEND PROPERTY LABELS cross)
  # Those that run the files under Wine or QEMU, whose timing the project does not own, are
  # among the tests run many times on a busy machine (tools/test-all --steady).
  set(emulated_tests ${tests_after})
  list(FILTER emulated_tests INCLUDE REGEX "_under_(wine|qemu)$")
  if(emulated_tests)
    set_property(TEST ${emulated_tests} APPEND PROPERTY LABELS steady)
  endif()
endif()

# --- The deken package of the Pd external: every platform's file that was built ---
if(TARGET morvane_pd AND Python3_Interpreter_FOUND)
  set(deken_files "Linux-amd64=$<TARGET_FILE:morvane_pd>")
  set(deken_dependencies morvane_pd)
  set(deken_missing)
  if(PD_INCLUDE_DIR AND windows-x64_dir)
    list(APPEND deken_files "Windows-amd64=${windows-x64_dir}/pd/morvane~.m_amd64")
    list(APPEND deken_dependencies cross_windows-x64)
  else()
    list(APPEND deken_missing Windows-amd64)
  endif()
  if(PD_INCLUDE_DIR AND windows-x86_dir)
    list(APPEND deken_files "Windows-i386=${windows-x86_dir}/pd/morvane~.m_i386")
    list(APPEND deken_dependencies cross_windows-x86)
  else()
    list(APPEND deken_missing Windows-i386)
  endif()
  if(TARGET cross_macos_pd)
    list(APPEND deken_files "Darwin-fat=${mac_pd_external}")
    list(APPEND deken_dependencies cross_macos_pd)
  else()
    list(APPEND deken_missing Darwin)
  endif()
  set(pd_source_dir "${PROJECT_SOURCE_DIR}/source/audio/morvane~-pd")
  set(deken_missing_note)
  if(deken_missing)
    string(REPLACE ";" ", " missing_text "${deken_missing}")
    set(deken_missing_note COMMAND "${CMAKE_COMMAND}" -E echo
        "the deken package lacks ${missing_text} (no toolchain for it)")
  endif()
  add_custom_target(pd-package
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/pd-package/make_deken_package.py"
            "${PROJECT_BINARY_DIR}/deken" "${PROJECT_VERSION}" "${pd_source_dir}/README.txt"
            "${PROJECT_SOURCE_DIR}/LICENSE" "${pd_source_dir}/morvane~-help.pd" ${deken_files}
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/pd-package/make_deken_package.py"
            --sources "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/deken" "${PROJECT_VERSION}"
            "${pd_source_dir}/morvane~-help.pd"
    ${deken_missing_note}
    VERBATIM)
  add_dependencies(pd-package ${deken_dependencies})
  if(MORVANE_BUILD_TESTS)
    if(PD_PROGRAM AND TARGET pd_reference AND NOT MORVANE_SANITIZE AND NOT MORVANE_FUZZ)
      add_test(NAME pd_deken_package
        COMMAND "${PROJECT_SOURCE_DIR}/tests/pd/test_deken_package.sh" "${Python3_EXECUTABLE}"
                "${PD_PROGRAM}" "$<TARGET_FILE:pd_reference>" "${PROJECT_VERSION}"
                "${PROJECT_BINARY_DIR}/deken-test" "${PROJECT_SOURCE_DIR}" ${deken_files})
      set_tests_properties(pd_deken_package PROPERTIES TIMEOUT 300 LABELS pd)
    else()
      add_skippable_test(pd_deken_package "Pd (puredata-core) is not installed")
    endif()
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
  # Laid out by the host's package guide: externals/, help/, docs/ (the reference page),
  # extras/ (the launch patch that package-info.json's homepatcher names), license.txt, a
  # short readme, icon.png (500 x 500, for the Package Manager) and package-info.json; and
  # beside the licence the notice of mingw-w64's winpthreads, which the Windows files hold.
  configure_file("${PROJECT_SOURCE_DIR}/host/package-info.json.in"
                 "${PROJECT_BINARY_DIR}/package-info.json" @ONLY)
  set(package_source "${PROJECT_SOURCE_DIR}/host/package")
  add_custom_target(host-package
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${package_root}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_root}/externals"
            "${package_root}/help" "${package_root}/docs" "${package_root}/extras"
    COMMAND "${CMAKE_COMMAND}" -E copy "${windows-x64_dir}/externals/morvane~.mxe64"
            "${windows-x86_dir}/externals/morvane~.mxe" "${package_root}/externals"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${mac_bundle}"
            "${package_root}/externals/morvane~.mxo"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/help/morvane~.maxhelp"
            "${package_root}/help"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/docs/morvane~.maxref.xml"
            "${package_root}/docs"
    COMMAND "${CMAKE_COMMAND}" -E copy "${package_source}/extras/morvane-overview.maxpat"
            "${package_root}/extras"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/LICENSE"
            "${package_root}/license.txt"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/host/licences/winpthreads-notice.txt"
            "${package_root}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${package_source}/readme.txt" "${package_root}/readme.txt"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/docs/images/icon.png"
            "${package_root}/icon.png"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_BINARY_DIR}/package-info.json" "${package_root}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${package_zip}"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${PROJECT_BINARY_DIR}/package"
            "${CMAKE_COMMAND}" -E tar cf "${package_zip}" --format=zip "morvane~"
    COMMAND "${CMAKE_COMMAND}" -E echo "host package: ${package_zip}"
    VERBATIM)
  add_dependencies(host-package cross_windows-x64 cross_windows-x86 cross_macos)
endif()
if(MORVANE_BUILD_TESTS)
  if(cross_missing OR NOT Python3_Interpreter_FOUND)
    add_skippable_test(host_package_contents "the host package cannot be built here (see configure)")
  else()
    # Makes the package (copies and a zip) and checks what is in it.
    add_test(NAME host_package_contents
      COMMAND sh -c "\"$0\" --build \"$1\" --target host-package >/dev/null && \"$2\" \"$3\" \"$4\" \"$5\""
              "${CMAKE_COMMAND}" "${PROJECT_BINARY_DIR}" "${Python3_EXECUTABLE}"
              "${PROJECT_SOURCE_DIR}/tests/cross/check_host_package.py" "${package_zip}"
              "${PROJECT_VERSION}")
    set_tests_properties(host_package_contents PROPERTIES RESOURCE_LOCK host_package)
  endif()
  # The version resource of the Windows files in the Max package and in a deken package.
  if(cross_missing OR NOT Python3_Interpreter_FOUND OR NOT PD_INCLUDE_DIR OR NOT TARGET pd-package)
    add_skippable_test(windows_package_version_resources
      "the host package or the Windows Pd externals cannot be built here (see configure)")
  else()
    add_test(NAME windows_package_version_resources
      COMMAND "${PROJECT_SOURCE_DIR}/tests/cross/check_package_version_resources.sh"
              "${CMAKE_COMMAND}" "${PROJECT_BINARY_DIR}" "${Python3_EXECUTABLE}"
              "${PROJECT_SOURCE_DIR}" "${PROJECT_VERSION}" "${package_zip}"
              "${PROJECT_BINARY_DIR}/deken")
  endif()
  set_tests_properties(windows_package_version_resources PROPERTIES
    RESOURCE_LOCK host_package LABELS cross)
endif()

# --- The winpthreads notice in every package that may hold a Windows file ---
# The Windows files are linked statically with mingw-w64's runtime and, where their bytes say
# so, its winpthreads: each such file must have the library's notice beside it in its package.
if(MORVANE_BUILD_TESTS)
  find_program(DPKG_DEB dpkg-deb)
  if(cross_missing OR NOT Python3_Interpreter_FOUND)
    add_skippable_test(windows_packages_winpthreads_notice
      "the host package cannot be built here (see configure)")
  else()
    set(notice_packages --target host-package "${package_zip}")
    if(TARGET pd-package)
      list(APPEND notice_packages --target pd-package --deken "${PROJECT_BINARY_DIR}/deken")
    endif()
    if(MORVANE_SC_ZIP)
      list(APPEND notice_packages "${MORVANE_SC_ZIP}")
    endif()
    if(TARGET cross_macos_sc)
      list(APPEND notice_packages "${mac_sc_zip}")
    endif()
    if(TARGET cross_windows-x64 AND SC_INCLUDE_DIR)
      list(APPEND notice_packages
           "${windows-x64_dir}/morvane-supercollider-${PROJECT_VERSION}-windows-x86_64.zip")
    endif()
    if(TARGET cross_windows-x64 AND MORVANE_LV2_HEADERS AND TARGET morvane_lv2)
      list(APPEND notice_packages
           "${windows-x64_dir}/morvane-lv2-${PROJECT_VERSION}-windows-x86_64.zip")
    endif()
    if(DPKG_DEB AND MORVANE_INSTALL AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
      list(APPEND notice_packages --deb "${CMAKE_CPACK_COMMAND}")
    endif()
    add_test(NAME windows_packages_winpthreads_notice
      COMMAND "${PROJECT_SOURCE_DIR}/tests/licences/check_packages_winpthreads.sh"
              "${CMAKE_COMMAND}" "${PROJECT_BINARY_DIR}" "${Python3_EXECUTABLE}"
              "${PROJECT_BINARY_DIR}/winpthreads-notice" ${notice_packages})
    set_tests_properties(windows_packages_winpthreads_notice PROPERTIES TIMEOUT 600)
  endif()
  set_tests_properties(windows_packages_winpthreads_notice PROPERTIES
    RESOURCE_LOCK host_package LABELS cross)
endif()
