# Read by cpack as it packs (CPACK_PROJECT_CONFIG_FILE): the Debian package's long description is
# the editor's paragraphs, then quellon-grid's, which the build wrote from its command table.
if(NOT EXISTS "${CPACK_QUELLON_GRID_DESCRIPTION}")
  message(FATAL_ERROR "${CPACK_QUELLON_GRID_DESCRIPTION} is missing: build the project first")
endif()
file(READ "${CPACK_QUELLON_GRID_DESCRIPTION}" grid)
string(STRIP "${grid}" grid)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_QUELLON_EDITOR_DESCRIPTION}\n\n${grid}")
