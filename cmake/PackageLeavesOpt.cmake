# Run by cpack after it has made the package (CPACK_POST_BUILD_SCRIPTS): takes the entry of /opt
# itself out of the package's files, so that the package owns /opt/dorrik and not /opt, which
# other programs share (removing the package would warn that /opt is not empty). The preinst
# script makes /opt where it is missing. Needs ar and GNU tar, as every Debian system has.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(work "${package}.parts")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}/tree")
    execute_process(COMMAND ar x "${package}" WORKING_DIRECTORY "${work}"
                    COMMAND_ERROR_IS_FATAL ANY)
    if(NOT EXISTS "${work}/data.tar.gz")
        message(FATAL_ERROR "${package}: no data.tar.gz to take /opt out of")
    endif()
    # The members in their order, less the folder /opt; the tarball made again from them alone.
    execute_process(COMMAND tar -tzf data.tar.gz WORKING_DIRECTORY "${work}"
                    OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "(^|\n)\\./opt/\n" "\\1" members "${members}")
    file(WRITE "${work}/members" "${members}")
    execute_process(COMMAND tar -xzpf data.tar.gz -C tree WORKING_DIRECTORY "${work}"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${work}/data.tar.gz")
    execute_process(COMMAND tar -czf data.tar.gz --format=gnu --no-recursion
                            --owner=root:0 --group=root:0 -C tree -T "${work}/members"
                    WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${package}")
    # The members in the order dpkg reads them.
    execute_process(COMMAND ar rc "${package}" debian-binary control.tar.gz data.tar.gz
                    WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${work}")
endforeach()
