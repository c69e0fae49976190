# Run by CPack for the Debian package, once the package's files are staged and before the .deb
# is made: the documentation as Debian keeps it. The manual pages are compressed, and the
# changelog (the one of a native package) is added as changelog.gz, both with gzip -9n (no name
# and no time stamp inside, so that the same sources make the same package).

set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${stage}/share/man/man1")
  message(FATAL_ERROR "deb_docs: no manual pages staged in ${stage}/share/man/man1")
endif()

file(GLOB pages "${stage}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n -f "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_docs: gzip -9n ${page} failed (${status})")
  endif()
endforeach()

execute_process(COMMAND gzip -9n -c "${CPACK_ORVANTIS_CHANGELOG}"
                OUTPUT_FILE "${stage}/share/doc/orvantis/changelog.gz"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "deb_docs: gzip -9n ${CPACK_ORVANTIS_CHANGELOG} failed (${status})")
endif()
