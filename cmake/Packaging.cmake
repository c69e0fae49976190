# What `make dist` gives a sysop to download, made by CPack from the install rules of
# cmake/Install.cmake: a Debian package on Linux (amd64 or arm64, by the target), a zip on Windows.

set(CPACK_PACKAGE_NAME orvantis)
set(CPACK_PACKAGE_VENDOR "Orvantis")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch companion program for the GX4700 space trading game")
# The long description, its lines short enough for dpkg and apt to show as they are.
set(CPACK_PACKAGE_DESCRIPTION
  "Orvantis plays Zor Menth, a non-player trader inside a GX4700 game run by
a bulletin-board system. Players leave him commands as game messages: he
renames ports, sectors and planets, hires out aliens and ferrengi, moves
goods between planets for a tax, reports ferrengi grudges and runs the
galactic bank with its savings interest, loans and debt collection. The
sysop runs it in the game's directory: nightly with the maintenance, and
in between to serve the waiting messages.
The package holds orvantis, datatrim (which cuts gxdata.dat back to its
records), gxhost (a stand-in for the game, to try Orvantis out), their
manual pages, a players' guide, the scheduling recipes and a sample
orvantis.cfg.")
set(CPACK_PACKAGE_CONTACT "Orvantis maintainers <maintainers@users.noreply.c-seed-b9e18462.example>")
# A sysop's download holds the programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)

# Packaging takes the programs the build has made and builds nothing itself: `make dist` builds
# what is packaged (the target packaged_files) first. Were the install to build everything, a
# Windows build would start its test programs under wine to list their tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(packaged_files)
add_dependencies(packaged_files orvantis datatrim gxhost)

if(WIN32)
  # One folder in a zip: unpacked, it is the Windows install.
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(ORVANTIS_DIST_ARCH x64)
  else()
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" ORVANTIS_DIST_ARCH)
  endif()
  set(CPACK_PACKAGE_FILE_NAME "orvantis-${PROJECT_VERSION}-windows-${ORVANTIS_DIST_ARCH}")
  add_dependencies(packaged_files windows_text)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The architecture is the target's, not the build machine's (which dpkg would name).
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  else()
    message(WARNING "make dist: no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  # dpkg-shlibdeps finds no dependency information for a cross-built program, so the
  # dependencies are fixed: the C and C++ runtimes at the versions of Debian 12 (bookworm, and
  # Raspberry Pi OS on it), with which the programs are built. tests/dist_test.sh checks that
  # the programs need no library and no symbol version beyond them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libgcc-s1 (>= 12.2.0), libstdc++6 (>= 12.2.0)")
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The manual pages compressed and the changelog added, as Debian keeps documentation: done on
  # the staged files, so that make install keeps the pages as they are.
  set(CPACK_ORVANTIS_CHANGELOG ${CMAKE_SOURCE_DIR}/docs/changelog)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_docs.cmake)
endif()

include(CPack)
