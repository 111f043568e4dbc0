# SPDX-License-Identifier: MIT
# add_windows_version_resource(TARGET DESCRIPTION LICENCE): links a version resource into
# TARGET (a mingw-w64 build of a plug-in file), as the hosts' own externals carry: the file and
# product version (the project's), the developers' name, DESCRIPTION followed by the Windows
# architecture, the copyright line of LICENSE, the file's own name, and LICENCE (the licence the
# file is distributed under) as its Comments. tests/cross/check_version_resource.py reads it
# back from the built files.
#
# The resource is compiled by the toolchain's windres in a command of its own, not as a source
# of the RC language, so that none of the project's compiler options reach windres; only the
# .rsrc section is added to the file, its code is as it was.
function(add_windows_version_resource target description licence)
  if(NOT CMAKE_RC_COMPILER)
    message(FATAL_ERROR "windres (binutils-mingw-w64) not found: no version resource for ${target}")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(architecture x86-64)
  else()
    set(architecture x86)
  endif()
  set(version_numbers
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" resource_copyright REGEX "^Copyright " LIMIT_COUNT 1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
  string(REGEX REPLACE "^Copyright \\([cC]\\) [0-9, -]+ " "" resource_company "${resource_copyright}")
  set(resource_description "${description} (Windows ${architecture})")
  set(resource_licence "${licence}")
  # The names come from the target when the build is generated, so that they follow its
  # OUTPUT_NAME and SUFFIX wherever those are set.
  set(resource_file_name "$<TARGET_FILE_NAME:${target}>")
  set(resource_internal_name "$<TARGET_FILE_BASE_NAME:${target}>")
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${target}_version")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/WindowsVersionResource.rc.in"
                 "${work}/version.rc.in" @ONLY)
  file(GENERATE OUTPUT "${work}/version.rc" INPUT "${work}/version.rc.in")
  set(object "${work}/version.rc.obj")
  add_custom_command(OUTPUT "${object}"
    COMMAND "${CMAKE_RC_COMPILER}" -O coff -i "${work}/version.rc" -o "${object}"
    DEPENDS "${work}/version.rc"
    COMMENT "Compiling the version resource of ${target}" VERBATIM)
  set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE "${object}")
endfunction()
