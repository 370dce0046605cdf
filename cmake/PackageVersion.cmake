# Read by cpack before it makes the package: the package carries the version that the built main
# program carries after its version marker, the same text the updater compares.
file(STRINGS "${CPACK_DORRIK_MAIN_EXECUTABLE}" marked_version REGEX "DORRIK-FILE-VERSION:[0-9.]+"
     LIMIT_COUNT 1)
if(NOT marked_version MATCHES "DORRIK-FILE-VERSION:([0-9]+(\\.[0-9]+)*)")
    message(FATAL_ERROR "${CPACK_DORRIK_MAIN_EXECUTABLE} carries no version marker")
endif()
set(CPACK_PACKAGE_VERSION "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${CMAKE_MATCH_1}")
