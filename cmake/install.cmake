# What `cmake --install` puts in place: the programs and their man pages, and
# the kit as a library (headers, static libraries, a CMake package and a
# pkg-config file) for doors built outside this tree; and the Debian package.
include(CMakePackageConfigHelpers)

install(TARGETS velorank exampledoor boardfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/man/velorank.1 doc/man/exampledoor.1 doc/man/boardfile.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/man/orvane-host.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
install(FILES doc/door-authors.md README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example door as a project of its own, to copy and build against the installed kit.
install(FILES examples/door/CMakeLists.txt tools/exampledoor_main.cpp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)
install(PROGRAMS scripts/bbs/door32-socket.sh scripts/bbs/stdio-pty.sh scripts/bbs/tcp-connect.sh
                 scripts/bbs/serial-line.sh
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/bbs)
install(FILES scripts/bbs/board.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/bbs)

install(TARGETS ${kit_libraries} EXPORT orvane-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT orvane-targets NAMESPACE orvane:: DESTINATION ${DOORKIT_CMAKE_DIR})
configure_package_config_file(cmake/orvane-config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/orvane-config.cmake
                              INSTALL_DESTINATION ${DOORKIT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/orvane-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvane-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/orvane-config-version.cmake
        DESTINATION ${DOORKIT_CMAKE_DIR})

# pkg-config: the libraries from the top layer down, as a static link wants them.
set(pc_libs "")
list(REVERSE kit_libraries)
foreach(lib ${kit_libraries})
  string(APPEND pc_libs " -lorvane_${lib}")
endforeach()
# Found from where the file lies, so the package works in any prefix it is installed to.
file(RELATIVE_PATH pc_prefix /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(cmake/orvane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME velorank)
set(CPACK_PACKAGE_VENDOR "Velorank")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velorank BBS door and the ORVANE door kit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velorank maintainers <velorank@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
