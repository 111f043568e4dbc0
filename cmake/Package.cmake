# SPDX-License-Identifier: MIT
# A Debian package of the installed tree (cpack -G DEB in the build tree): the engine (library,
# headers, CMake package, pkg-config file), morvane-render with the plug-in file it loads, its
# manual page and bash completion, the Pd external where Pd looks, the SuperCollider UGens
# where SuperCollider looks and the LV2 bundle where LV2 hosts look, all under /usr. Its maintainer is the packager's
# (MORVANE_PACKAGE_MAINTAINER, or DEBFULLNAME and DEBEMAIL when the package is made): the
# project names no address of its own.
include(GNUInstallDirs)
set(MORVANE_PACKAGE_MAINTAINER "" CACHE STRING
    "The Debian package's maintainer, \"Name <address>\" (empty: DEBFULLNAME and DEBEMAIL from the environment when the package is made)")
include("${PROJECT_SOURCE_DIR}/cmake/DebianMaintainer.cmake")
morvane_debian_maintainer(configured_maintainer "${MORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_NAME "morvane")
set(CPACK_PACKAGE_VENDOR "The morvane~ developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shape-morphing oscillator: engine, renderer, Pd, SuperCollider and LV2")
set(CPACK_PACKAGE_DESCRIPTION "morvane~ is an audio oscillator whose waveform is a chain of
cosine sweeps and flat holds: a cosine at Clip 0, a square with smooth edges at
Clip 1, bent towards a ramp by Skew, with exponential FM, hard sync and a
sync-pulse output. This package holds:
 - the C++ engine: a static library, its headers, a CMake package and a
   pkg-config file;
 - morvane-render, which renders the oscillator to a sound file through the
   plug-in file it loads, with its manual page and bash completion;
 - the Pd external morvane~, with its help patch;
 - the SuperCollider UGens Morvane and MorvaneSync: the server plug-in, and
   their classes and help files for the language;
 - the LV2 bundle morvane.lv2 for DAWs and modular hosts: an oscillator
   plug-in with CV inputs and an instrument plug-in played by MIDI, with
   presets.")
# The maintainer, checked and put in when the package is made (cmake/DebianPackageConfig.cmake).
set(CPACK_MORVANE_MAINTAINER "${configured_maintainer}")
set(CPACK_MORVANE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/DebianPackageConfig.cmake")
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
# What the program and the library need at run time (Debian 12's versions).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libsndfile1 (>= 1.0.31)")
# The hosts it serves, as Debian 12 names their packages: Pd (puredata-core, which the whole
# of Pd, puredata, depends on), SuperCollider's server for the plug-in and its language for the
# classes, and an LV2 host (Ardour, Qtractor or jalv).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "puredata-core, supercollider-server, supercollider-language, ardour | qtractor | jalv")
# Debian's conventions for the documentation folder: the licence in its machine-readable
# copyright format, and the changelog, compressed, its trailer naming the maintainer
# (cmake/DebianChangelog.cmake, at install time).
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  install(CODE "set(MORVANE_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
    set(MORVANE_BINARY_DIR [[${PROJECT_BINARY_DIR}]])
    set(MORVANE_DOCDIR [[${CMAKE_INSTALL_DOCDIR}]])
    set(MORVANE_MAINTAINER [[${configured_maintainer}]])
    set(GZIP_PROGRAM [[${GZIP_PROGRAM}]])")
  install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/host/debian/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
include(CPack)
