# SPDX-License-Identifier: MIT
# A Debian package of the installed tree (cpack -G DEB in the build tree): the engine (library,
# headers, CMake package, pkg-config file), morvane-render with the plug-in file it loads, and
# the Pd external where Pd looks, all under /usr.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME "morvane")
set(CPACK_PACKAGE_VENDOR "The morvane~ developers")
set(CPACK_PACKAGE_CONTACT "The morvane~ developers <morvane@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shape-morphing oscillator: engine, renderer and Pd external")
set(CPACK_PACKAGE_DESCRIPTION "morvane~ is an audio oscillator whose waveform is a chain of
cosine sweeps and flat holds: a cosine at Clip 0, a square with smooth edges at
Clip 1, bent towards a ramp by Skew, with exponential FM, hard sync and a
sync-pulse output. This package holds the C++ engine (static library, headers,
CMake package and pkg-config file), the morvane-render command and the Pd
external.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Installed with DESTDIR, so that the install sees its prefix as /usr (the pkg-config file
# names it); the engine's library in Debian's folder for the architecture, not the plain lib/.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
if(MORVANE_DEBIAN_LIBDIR)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
       "${PROJECT_BINARY_DIR};${PROJECT_NAME};engine_library_debian;/")
else()
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};engine_library;/")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/morvane")
# What the program and the library need at run time (Debian 12's versions).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libsndfile1 (>= 1.0.31)")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "puredata-core")
# Debian's conventions for the documentation folder: the licence in its machine-readable
# copyright format, and the changelog, compressed.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(changelog_gz "${PROJECT_BINARY_DIR}/debian/changelog.gz")
  add_custom_command(OUTPUT "${changelog_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/debian"
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" "${GZIP_PROGRAM}"
            "${PROJECT_SOURCE_DIR}/host/debian/changelog" "${changelog_gz}"
    DEPENDS "${PROJECT_SOURCE_DIR}/host/debian/changelog" VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS "${changelog_gz}")
  install(FILES "${changelog_gz}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/host/debian/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
include(CPack)
