# Fails unless the newest entry of CHANGELOG (its first "## " heading)
# names VERSION: cmake -DCHANGELOG=... -DVERSION=... -P check_changelog.cmake
file(STRINGS "${CHANGELOG}" headings REGEX "^## ")
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ${VERSION}( |$)")
  message(FATAL_ERROR "CHANGELOG.md's newest entry is \"${newest}\", the version is ${VERSION}")
endif()
message(STATUS "CHANGELOG.md's newest entry is ${VERSION}")
