# What `cmake --install` (and `make install`) puts under the prefix: the three programs, their
# manual pages, and the documentation with the sample orvantis.cfg, in the GNU directories.

# The documentation goes to share/doc/orvantis, in lower case like the programs.
set(CMAKE_INSTALL_DOCDIR "share/doc/orvantis" CACHE PATH "Documentation (share/doc/orvantis)")
include(GNUInstallDirs)

install(TARGETS orvantis datatrim gxhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/orvantis.1 docs/datatrim.1 docs/gxhost.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/players.md docs/scheduling.md docs/orvantis.cfg
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
