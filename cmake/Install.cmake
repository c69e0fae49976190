# What `cmake --install` (and `make install`) puts under the prefix: the three programs, their
# manual pages, and the documentation with the sample orvantis.cfg, in the GNU directories; on
# Windows all in the one folder of the install, the text files with CR LF line ends.

# The manual pages with the version filled in (docs/*.1.in), in the build directory's man/.
set(ORVANTIS_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(ORVANTIS_MAN_PAGES)
foreach(page orvantis datatrim gxhost)
  configure_file(docs/${page}.1.in ${ORVANTIS_MAN_DIR}/${page}.1 @ONLY)
  list(APPEND ORVANTIS_MAN_PAGES ${ORVANTIS_MAN_DIR}/${page}.1)
endforeach()

if(WIN32)
  # Notepad and the DOS tools of a board want CR LF: the README, the players' guide, the
  # scheduling recipes and the sample orvantis.cfg are copied so, under names that open as text.
  set(ORVANTIS_WINDOWS_TEXT
    README.md README.txt
    docs/players.md players.txt
    docs/scheduling.md scheduling.txt
    docs/orvantis.cfg orvantis.cfg)
  set(windows_text_files)
  while(ORVANTIS_WINDOWS_TEXT)
    list(POP_FRONT ORVANTIS_WINDOWS_TEXT from to)
    set(out ${CMAKE_BINARY_DIR}/windows-text/${to})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${from} -DOUT=${out}
              -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/${from} ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
      COMMENT "Writing ${to} with CR LF line ends")
    list(APPEND windows_text_files ${out})
  endwhile()
  add_custom_target(windows_text ALL DEPENDS ${windows_text_files})

  install(TARGETS orvantis datatrim gxhost RUNTIME DESTINATION .)
  install(FILES ${windows_text_files} DESTINATION .)
else()
  # The documentation goes to share/doc/orvantis, in lower case like the programs.
  set(CMAKE_INSTALL_DOCDIR "share/doc/orvantis" CACHE PATH "Documentation (share/doc/orvantis)")
  include(GNUInstallDirs)

  install(TARGETS orvantis datatrim gxhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ORVANTIS_MAN_PAGES}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md docs/players.md docs/scheduling.md docs/orvantis.cfg
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
