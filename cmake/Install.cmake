# Installation of the programs with their manual pages, and the packages CPack
# makes of them: a Debian package on Linux (cpack -G DEB in the build folder),
# a ZIP of the console executables for Windows.
#
#   cmake --install build --prefix /usr/local     programs in bin/, pages in share/man/man1/
#   cd build && cpack -G DEB                       talvo-tools_<version>_<arch>.deb
include(GNUInstallDirs)

# Every program made with talvo_add_program (cmake/Programs.cmake).
get_property(talvo_programs GLOBAL PROPERTY TALVO_PROGRAMS)

# On Windows the executables stand at the top of the installed tree (and of
# the ZIP), ready to be dropped into a working directory or one on PATH.
if(WIN32)
  set(talvo_bindir .)
else()
  set(talvo_bindir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS ${talvo_programs} RUNTIME DESTINATION ${talvo_bindir})
# The licence: Debian's copyright file, or LICENSE.txt beside the executables.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/talvo-tools RENAME copyright)
endif()

# A file made of each program's manual page in docs/man/ (a program without
# one is passed over) by the COMMANDs given: in them, in `output` and in
# `comment`, @page@ stands for the page and @program@ for the program's name.
# The files made are put in `var`.
function(talvo_from_manual_pages var output comment)
  set(made "")
  foreach(program IN LISTS talvo_programs)
    set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
    if(NOT EXISTS ${page})
      continue()
    endif()
    set(words ${output} ${comment} ${ARGN})
    list(TRANSFORM words REPLACE "@page@" "${page}")
    list(TRANSFORM words REPLACE "@program@" "${program}")
    list(POP_FRONT words file text)
    add_custom_command(OUTPUT ${file} ${words} DEPENDS ${page} COMMENT "${text}" VERBATIM)
    list(APPEND made ${file})
  endforeach()
  set(${var} ${made} PARENT_SCOPE)
endfunction()

# Manual pages, gzipped as Debian installs them (-n keeps the name and time
# out of the archive, so a page packs to the same bytes every build).
if(NOT WIN32)
  find_program(TALVO_GZIP gzip)
  set(copy ${PROJECT_BINARY_DIR}/man/@program@.1)
  if(TALVO_GZIP)
    talvo_from_manual_pages(man_pages ${copy}.gz "Packing manual page @program@.1"
      COMMAND ${CMAKE_COMMAND} -E copy @page@ ${copy}
      COMMAND ${TALVO_GZIP} -9 -n -f ${copy})
  else()
    talvo_from_manual_pages(man_pages ${copy} "Copying manual page @program@.1"
      COMMAND ${CMAKE_COMMAND} -E copy @page@ ${copy})
  endif()
  if(man_pages)
    add_custom_target(talvo_man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# The Windows ZIP: the manual pages as text (groff, UTF-8 with CR LF, as
# Notepad shows it), the sample network with its CSV folder, demo.cmd, and the
# licences of the libraries built into netdesk.exe.
if(WIN32)
  find_program(TALVO_GROFF groff REQUIRED)
  set(text ${PROJECT_BINARY_DIR}/manual/@program@.txt)
  talvo_from_manual_pages(manual_texts ${text} "Manual page @program@.1 as text"
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/manual
    COMMAND sh -c "'${TALVO_GROFF}' -k -man -Tutf8 -P-cbou \"$0\" | sed 's/$/\\r/' >\"$1\"" @page@ ${text})
  add_custom_target(talvo_manual_texts ALL DEPENDS ${manual_texts})
  install(FILES ${manual_texts} DESTINATION manual)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/demo.cmd DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/sample/ DESTINATION sample)
  install(FILES ${TALVO_DEBIAN_SOURCES}/sqlite3/LICENSE.md DESTINATION licenses RENAME sqlite.txt)
  install(FILES ${TALVO_DEBIAN_SOURCES}/cpp-httplib/LICENSE DESTINATION licenses RENAME cpp-httplib.txt)
endif()

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME talvo-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TALVO tools maintainers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "TALVO tools maintainers <maintainers@talvo-tools.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "work-file utilities for gas-distribution network calculation")
# Debian wraps the long description at 80 columns; its lines are kept shorter
# (and free of semicolons, which would split them as a CMake list).
set(description
  "Console programs for the working directories of a DOS complex for the flow"
  "and pressure calculation of gas-distribution networks, which hold its"
  "fixed-name work files (Russian text in code page CP866, CR LF line ends)."
  "schemgeo writes the drawing geometry of the network schematic into the node"
  "and section work files TALVO.WK1 and TALVO.WK2 in place, and ressplit splits"
  "the calculation report razbor.txt into the work files talvo.wrk, potr.wrk,"
  "uch.wrk and istk.wrk and copies the pipe list trub.wrk into trub1.wrk, both"
  "byte for byte as the old DOS utilities did."
  "schemview draws the schematic on sheets A4 to A0 (SVG, PDF, PNG), with labels"
  "that never overlap, a Russian title block and atlases of tiles, and checks"
  "the node and section work files."
  "netdesk keeps the network's input data in a SQLite database, reads and"
  "writes it as CSV files, takes an old working directory into a database and"
  "writes the work files the utilities read.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${description})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies (libc6: the C++ runtime is linked in) are read off the
# built programs by dpkg-shlibdeps, from Debian's dpkg-dev.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
