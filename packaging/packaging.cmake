# Installation and packages. On Linux: the program in bin, the manual page
# compressed, the bash completion, and the README, copyright and changelog
# under share/doc/vortrane; `cpack` makes a Debian package of them. For
# Windows: vortrane.exe with the README, the manual page as text, the
# copyright notice and the licence, which `cpack` puts in a zip.
set(VORTRANE_MAINTAINER
    "vortrane maintainers <maintainers@users.noreply.c-seed-08bced46.example>"
    CACHE STRING "The maintainer named in the packages")
set(PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
find_program(GZIP gzip)
find_program(GROFF groff)

if(WIN32)
  install(TARGETS vortrane RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES ${PACKAGING_DIR}/copyright DESTINATION . RENAME COPYRIGHT.txt)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  if(GROFF)
    # Plain text without the overstrikes of a terminal.
    set(MANUAL_TEXT ${PROJECT_BINARY_DIR}/vortrane.txt)
    add_custom_command(OUTPUT ${MANUAL_TEXT}
      COMMAND sh -c "'${GROFF}' -man -Tascii -P-cbou '${PROJECT_SOURCE_DIR}/docs/vortrane.1' > '${MANUAL_TEXT}'"
      DEPENDS docs/vortrane.1 VERBATIM)
    add_custom_target(manual_text ALL DEPENDS ${MANUAL_TEXT})
    install(FILES ${MANUAL_TEXT} DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vortrane-${PROJECT_VERSION}-windows-x86_64)
else()
  install(TARGETS vortrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install, such as the package's, drops the compilers' notes
  # too, which strip alone keeps.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vortrane\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vortrane)
  # gzip -n keeps the date out, so that the same page gives the same bytes.
  set(MANUAL_GZ ${PROJECT_BINARY_DIR}/vortrane.1.gz)
  set(CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${MANUAL_GZ}
    COMMAND sh -c "'${GZIP}' -9n -c '${PROJECT_SOURCE_DIR}/docs/vortrane.1' > '${MANUAL_GZ}'"
    DEPENDS docs/vortrane.1 VERBATIM)
  add_custom_command(OUTPUT ${CHANGELOG_GZ}
    COMMAND sh -c "'${GZIP}' -9n -c '${PACKAGING_DIR}/changelog' > '${CHANGELOG_GZ}'"
    DEPENDS packaging/changelog VERBATIM)
  add_custom_target(compressed_docs ALL DEPENDS ${MANUAL_GZ} ${CHANGELOG_GZ})
  install(FILES ${MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PACKAGING_DIR}/vortrane.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vortrane)
  install(FILES README.md ${PACKAGING_DIR}/copyright ${CHANGELOG_GZ}
          DESTINATION ${DOC_DIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # edit starts sensible-editor where neither VISUAL nor EDITOR is set.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS sensible-utils)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORTRANE_MAINTAINER})
  # The package's files and directories belong to root, whoever builds it.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

set(CPACK_PACKAGE_NAME vortrane)
set(CPACK_PACKAGE_VENDOR "vortrane maintainers")
set(CPACK_PACKAGE_CONTACT ${VORTRANE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "edit the army records of a savefile as text files")
set(CPACK_PACKAGE_DESCRIPTION
    "A savefile of the game keeps each army as a tagged record whose length
stands in its header, so a record cannot be edited in a text editor without
breaking the save. vortrane takes every army record out into a text file of
its own, and later builds a new savefile from the original's head, the
edited army files under fresh headers, and the original's tail. It runs as
a dialogue, or as commands for scripts.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
