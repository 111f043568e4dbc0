# SPDX-License-Identifier: MIT
# CPack's project configuration (CPACK_PROJECT_CONFIG_FILE), read when the package is made: the
# Maintainer, which the packager gives (cmake/DebianMaintainer.cmake); no package without one.
include("${CPACK_MORVANE_SOURCE_DIR}/cmake/DebianMaintainer.cmake")
morvane_debian_maintainer(maintainer "${CPACK_MORVANE_MAINTAINER}")
if(maintainer STREQUAL "")
  message(FATAL_ERROR "${MORVANE_DEBIAN_MAINTAINER_MISSING}")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
