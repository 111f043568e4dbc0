# SPDX-License-Identifier: MIT
# link_dll_imports(TARGET DEF_FILE DLL_NAME): links TARGET (a mingw-w64 build) against an import
# library that dlltool makes from DEF_FILE, the project's own list of the calls TARGET imports
# from DLL_NAME, so that no library of the host is needed to link.
function(link_dll_imports target def dll)
  get_filename_component(stem "${dll}" NAME_WE)
  set(lib "${CMAKE_CURRENT_BINARY_DIR}/lib${stem}_imports.a")
  add_custom_command(OUTPUT "${lib}"
    COMMAND "${MINGW_DLLTOOL}" --input-def "${def}" --output-lib "${lib}" --dllname "${dll}"
    DEPENDS "${def}" VERBATIM)
  add_custom_target(${target}_${stem}_imports DEPENDS "${lib}")
  add_dependencies(${target} ${target}_${stem}_imports)
  target_link_libraries(${target} PRIVATE "${lib}")
endfunction()
