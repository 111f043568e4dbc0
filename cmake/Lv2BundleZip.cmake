# SPDX-License-Identifier: MIT
# add_lv2_bundle_zip(TARGET name ZIP file BUNDLE dir BINARY file-name DEPENDS ... [NOTICE])
# Zips the LV2 bundle folder dir (named morvane.lv2) as a user unpacks it into an LV2 folder:
# morvane.lv2/ at the top, holding the library BINARY, the bundle's data files
# (MORVANE_LV2_DATA_FILES), the project's LICENSE, the notice of the LV2 headers whose inline
# functions the library holds and, with NOTICE, the notice of mingw-w64's
# winpthreads, which a Windows library linked with the compiler's runtime holds. LICENSE and the
# notice are copied into the folder; the files are zipped by name (a file left in the folder by
# an earlier build is not), again when one of them changes. The target name builds the zip.
function(add_lv2_bundle_zip)
  cmake_parse_arguments(arg "NOTICE" "TARGET;ZIP;BUNDLE;BINARY" "DEPENDS" ${ARGN})
  get_filename_component(parent "${arg_BUNDLE}" DIRECTORY)
  get_filename_component(folder "${arg_BUNDLE}" NAME)
  set(lv2_notice "${PROJECT_SOURCE_DIR}/host/licences/lv2-headers-notice.txt")
  set(copies COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/LICENSE"
                     "${arg_BUNDLE}/LICENSE"
             COMMAND "${CMAKE_COMMAND}" -E copy "${lv2_notice}"
                     "${arg_BUNDLE}/lv2-headers-notice.txt")
  set(sources "${PROJECT_SOURCE_DIR}/LICENSE" "${lv2_notice}")
  set(zipped "${folder}/${arg_BINARY}" "${folder}/LICENSE" "${folder}/lv2-headers-notice.txt")
  if(arg_NOTICE)
    set(notice "${PROJECT_SOURCE_DIR}/host/licences/winpthreads-notice.txt")
    list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E copy "${notice}"
                               "${arg_BUNDLE}/winpthreads-notice.txt")
    list(APPEND sources "${notice}")
    list(APPEND zipped "${folder}/winpthreads-notice.txt")
  endif()
  set(data)
  foreach(file ${MORVANE_LV2_DATA_FILES})
    list(APPEND zipped "${folder}/${file}")
    list(APPEND data "${arg_BUNDLE}/${file}")
  endforeach()
  add_custom_command(OUTPUT "${arg_ZIP}"
    ${copies}
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${arg_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${arg_ZIP}" --format=zip ${zipped}
    WORKING_DIRECTORY "${parent}"
    DEPENDS ${arg_DEPENDS} ${sources} ${data}
    COMMENT "Zipping ${folder} as ${arg_ZIP}" VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS "${arg_ZIP}")
endfunction()
