# Installation and packaging: the launcher (in the build tree for `make run`, and installed), the
# layout under the usual prefixes, the man page, and the Debian package. Included from
# CMakeLists.txt after the kvpriest target and before src/pdf, whose install rule uses
# KVPRIEST_LIBEXEC_DIR.
#
#   bin/kvpriest                         the launcher (POSIX sh)
#   bin/kvpriest-index                   the command-line index, where that target exists
#   libexec/kvpriest/kvpriest            the program; kvpriest-pdf beside it
#   share/kvpriest/DATA/KVSPELLS.TXT     the shipped spell database, copied into user folders
#   share/man/man1/kvpriest.1.gz         the man page
#   share/man/man1/kvpriest-index.1.gz   the command-line index's man page, with the index
#   share/man/man1/kvpriest-pdf.1.gz     the PDF filter's man page, with the filter
#   share/doc/kvpriest/                  README.md and copyright
include(GNUInstallDirs)

set(KVPRIEST_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kvpriest)
set(KVPRIEST_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/kvpriest)

# The path from the installed bin folder to an installed folder: relative while both are relative
# to the prefix (so that the installation can be moved), else absolute.
function(kvpriest_path_from_bin out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  elseif(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH relative /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${dir})
    set(${out} "${relative}" PARENT_SCOPE)
  endif()
endfunction()

set(kvpriest_launcher_template ${CMAKE_CURRENT_LIST_DIR}/../src/launcher/kvpriest.in)
set(kvpriest_launcher_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The build tree's launcher, build/bin/kvpriest: the program and the shipped database are those
# of the runnable installation folder build/installation.
file(RELATIVE_PATH KVPRIEST_LAUNCHER_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin ${KVPRIEST_INSTALLATION})
set(KVPRIEST_LAUNCHER_SHIPPED_DIR ${KVPRIEST_LAUNCHER_PROGRAM_DIR})
configure_file(${kvpriest_launcher_template} ${CMAKE_BINARY_DIR}/bin/kvpriest @ONLY
               FILE_PERMISSIONS ${kvpriest_launcher_mode})

# The installed launcher.
kvpriest_path_from_bin(KVPRIEST_LAUNCHER_PROGRAM_DIR ${KVPRIEST_LIBEXEC_DIR})
kvpriest_path_from_bin(KVPRIEST_LAUNCHER_SHIPPED_DIR ${KVPRIEST_SHARE_DIR})
configure_file(${kvpriest_launcher_template} ${CMAKE_BINARY_DIR}/launcher/kvpriest @ONLY
               FILE_PERMISSIONS ${kvpriest_launcher_mode})

# A man page of doc/, its version line configured (build/doc/NAME), then compressed as Debian
# wants it (gzip -n: the same bytes on every build) into build/doc/NAME.gz.
function(kvpriest_man_page name)
  set(page ${CMAKE_BINARY_DIR}/doc/${name})
  configure_file(${PROJECT_SOURCE_DIR}/doc/${name} ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" ${page} ${page}.gz
    DEPENDS ${page}
    COMMENT "Compressing the man page ${name}" VERBATIM)
  add_custom_target(man_page_${name} ALL DEPENDS ${page}.gz)
endfunction()
kvpriest_man_page(kvpriest.1)
kvpriest_man_page(kvpriest-index.1)
kvpriest_man_page(kvpriest-pdf.1)
set(kvpriest_man_page ${CMAKE_BINARY_DIR}/doc/kvpriest.1.gz)
set(kvpriest_index_man_page ${CMAKE_BINARY_DIR}/doc/kvpriest-index.1.gz)

install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/kvpriest DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kvpriest RUNTIME DESTINATION ${KVPRIEST_LIBEXEC_DIR})
install(FILES template/DATA/KVSPELLS.TXT DESTINATION ${KVPRIEST_SHARE_DIR}/DATA)
install(FILES ${kvpriest_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The command-line index goes on the PATH once it is built, and the PDF filter beside the program,
# each with its man page; their targets may be defined anywhere in the project, so the rules are
# made when the top folder has been read.
function(kvpriest_install_index)
  if(TARGET kvpriest-index)
    install(TARGETS kvpriest-index RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${kvpriest_index_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  if(TARGET kvpriest-pdf)
    install(FILES ${CMAKE_BINARY_DIR}/doc/kvpriest-pdf.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kvpriest_install_index)

# The Debian package: `make deb`, or `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvpriest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "priest classes and spell indexes for Korvalen players")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A full-screen terminal program for players of the role-playing game\n"
    "Korvalen: define a priest class by its access to the five spheres, keep it\n"
    "as a small profile file, and print its spell index from the spell database\n"
    "that comes with it, to a text file, a document file with Epson ESC/P codes,\n"
    "or a printer.")
set(KVPRIEST_PACKAGE_MAINTAINER "kvpriest developers" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${KVPRIEST_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the binaries' own libraries, by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# What no library link shows: kvpriest-pdf draws with a monospaced font (DejaVu Sans Mono
# wanted), and CUPS queues need a scheduler.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups)
include(CPack)
