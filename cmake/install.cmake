# SPDX-License-Identifier: MIT
# Installation and packaging: the launcher (in the build tree for `make run`, and installed), the
# layout under the usual prefixes, the man pages, the desktop entry and shell completion, the
# uninstall target, and the Debian package. Included from CMakeLists.txt after the kvpriest
# target and before src/pdf, whose install rule uses KVPRIEST_LIBEXEC_DIR.
#
#   bin/kvpriest                         the launcher (a small C program)
#   bin/kvpriest-index                   the command-line index, where that target exists
#   libexec/kvpriest/kvpriest            the program; kvpriest-pdf beside it
#   share/kvpriest/DATA/KVSPELLS.TXT     the shipped spell database, copied into user folders
#   share/kvpriest/web/kvpriest.html     the page for the browser, where it was built (make web)
#   share/kvpriest/kvpriest-index.schema.json   the JSON Schema of kvpriest-index's JSON form
#   share/man/man1/kvpriest.1.gz         the man page
#   share/man/man1/kvpriest-index.1.gz   the command-line index's man page, with the index
#   share/man/man1/kvpriest-pdf.1.gz     the PDF filter's man page, with the filter
#   share/applications/kvpriest.desktop  the desktop menu entry
#   share/icons/hicolor/scalable/apps/kvpriest.svg   its icon
#   share/bash-completion/completions/   kvpriest and kvpriest-index, loaded by bash-completion
#   share/zsh/vendor-completions/        _kvpriest and _kvpriest-index, for zsh (Debian's folder for
#                                        them; KVPRIEST_ZSH_COMPLETION_DIR chooses another)
#   share/fish/vendor_completions.d/     kvpriest.fish and kvpriest-index.fish, for fish
#   share/doc/kvpriest/                  README.md.gz, guide.md.gz and copyright; changelog.Debian.gz in the
#                                        package only
#   share/lintian/overrides/kvpriest     in the package only
include(GNUInstallDirs)
set(KVPRIEST_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions CACHE STRING
    "where zsh completion is installed, relative to the prefix (share/zsh/site-functions where zsh looks there)")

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

# The launcher, a small C program (src/launcher/launcher.c) built twice: for the build tree and for
# the installation, each with the folders of the program, the shipped database and the page
# relative to its own (a C string each). Where the programs are hardened it is linked statically,
# as a position-independent executable (static-pie): it starts 0.2 ms sooner than when the dynamic
# loader maps the C library first, and it runs before every start of the program (the terminal
# benchmark measures it). The sanitizer and fuzz builds link it as usual.
set(KVPRIEST_LAUNCHER_STATIC OFF)
if(KVPRIEST_HARDENED)
  include(CheckCSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_c_source_compiles("int main(void) { return 0; }" KVPRIEST_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(KVPRIEST_HAS_STATIC_PIE)
    set(KVPRIEST_LAUNCHER_STATIC ON)
  else()
    message(STATUS "The launcher is linked dynamically: the C compiler cannot link -static-pie (libc6-dev)")
  endif()
endif()
function(kvpriest_launcher target folder program_dir shipped_dir web_dir)
  add_executable(${target} src/launcher/launcher.c)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kvpriest RUNTIME_OUTPUT_DIRECTORY ${folder}
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  if(KVPRIEST_LAUNCHER_STATIC)
    # Compiled for a position-independent executable, and linked as a static one: CMake's own
    # -pie would make it a dynamic one again.
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE)
    target_compile_options(${target} PRIVATE -fPIE)
    target_link_options(${target} PRIVATE -static-pie)
  endif()
  foreach(name PROGRAM SHIPPED WEB)
    string(TOLOWER ${name} variable)
    set(value "${${variable}_dir}")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    target_compile_definitions(${target} PRIVATE "KVPRIEST_LAUNCHER_${name}_DIR=\"${value}\"")
  endforeach()
endfunction()

# The build tree's launcher, build/bin/kvpriest: the program and the shipped database are those
# of the runnable installation folder build/installation.
file(RELATIVE_PATH kvpriest_program_dir ${CMAKE_BINARY_DIR}/bin ${KVPRIEST_INSTALLATION})
kvpriest_launcher(kvpriest_launcher ${CMAKE_BINARY_DIR}/bin ${kvpriest_program_dir} ${kvpriest_program_dir} ../web)

# The installed launcher.
kvpriest_path_from_bin(kvpriest_program_dir ${KVPRIEST_LIBEXEC_DIR})
kvpriest_path_from_bin(kvpriest_shipped_dir ${KVPRIEST_SHARE_DIR})
kvpriest_path_from_bin(kvpriest_web_dir ${KVPRIEST_SHARE_DIR}/web)
kvpriest_launcher(kvpriest_installed_launcher ${CMAKE_BINARY_DIR}/launcher
  ${kvpriest_program_dir} ${kvpriest_shipped_dir} ${kvpriest_web_dir})

# A file compressed by the build into build/doc/NAME.gz, as Debian wants its documentation
# (gzip -n: the same bytes on every build).
function(kvpriest_compressed target file)
  get_filename_component(name ${file} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/doc/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" ${file} ${compressed}
    DEPENDS ${file}
    COMMENT "Compressing ${name}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${compressed})
endfunction()

# The man pages of doc/ with the version and the paths of an installation into the configured
# prefix (build/doc/NAME, for `man -l` and the tests). The installation writes them again for the
# prefix it installs into, which may be another, and compresses them (build/doc/installed/).
include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)
set(kvpriest_man_pages kvpriest.1 kvpriest-index.1 kvpriest-pdf.1)
foreach(name ${kvpriest_man_pages})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/${name})
  kvpriest_write_man_page(${PROJECT_SOURCE_DIR}/doc/${name} ${CMAKE_BINARY_DIR}/doc/${name}
    "${CMAKE_INSTALL_PREFIX}" ${KVPRIEST_LIBEXEC_DIR} ${KVPRIEST_SHARE_DIR} ${CMAKE_INSTALL_DOCDIR} ${PROJECT_VERSION})
endforeach()
set(kvpriest_installed_man_pages ${CMAKE_BINARY_DIR}/doc/installed)
set(kvpriest_man_page ${kvpriest_installed_man_pages}/kvpriest.1.gz)
set(kvpriest_index_man_page ${kvpriest_installed_man_pages}/kvpriest-index.1.gz)

# The record of what an installation puts in place, for the uninstall target: begun before the
# first rule, written after the last (kvpriest_install_late).
set(kvpriest_destinations ${CMAKE_INSTALL_BINDIR} ${KVPRIEST_LIBEXEC_DIR} ${KVPRIEST_SHARE_DIR}/DATA ${KVPRIEST_SHARE_DIR}/web
    ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DATADIR}/applications
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    ${KVPRIEST_ZSH_COMPLETION_DIR} ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d ${CMAKE_INSTALL_DOCDIR})
set(kvpriest_install_record ${CMAKE_BINARY_DIR}/install_record.txt)
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/install_record.cmake\")
  kvpriest_record_begin(\"${kvpriest_install_record}\" ${kvpriest_destinations})")
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake\")
  kvpriest_man_pages_for_installation(\"${kvpriest_installed_man_pages}\" \"${PROJECT_SOURCE_DIR}\"
    \"${KVPRIEST_LIBEXEC_DIR}\" \"${KVPRIEST_SHARE_DIR}\" \"${CMAKE_INSTALL_DOCDIR}\" ${PROJECT_VERSION} ${kvpriest_man_pages})")

install(TARGETS kvpriest_installed_launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kvpriest RUNTIME DESTINATION ${KVPRIEST_LIBEXEC_DIR})
install(FILES template/DATA/KVSPELLS.TXT DESTINATION ${KVPRIEST_SHARE_DIR}/DATA)
# The page, where `make web` or a test build made it.
install(FILES ${CMAKE_BINARY_DIR}/web/kvpriest.html DESTINATION ${KVPRIEST_SHARE_DIR}/web OPTIONAL)
install(FILES ${kvpriest_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/kvpriest.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/kvpriest.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES dist/bash-completion/kvpriest dist/bash-completion/kvpriest-index
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES dist/zsh-completion/_kvpriest dist/zsh-completion/_kvpriest-index
        DESTINATION ${KVPRIEST_ZSH_COMPLETION_DIR})
install(FILES dist/fish-completion/kvpriest.fish dist/fish-completion/kvpriest-index.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The README and the user's guide compressed, as Debian wants documentation of their size.
kvpriest_compressed(kvpriest_readme ${PROJECT_SOURCE_DIR}/README.md)
kvpriest_compressed(kvpriest_guide ${PROJECT_SOURCE_DIR}/doc/guide.md)
install(FILES ${CMAKE_BINARY_DIR}/doc/README.md.gz ${CMAKE_BINARY_DIR}/doc/guide.md.gz doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The command-line index goes on the PATH once it is built, and the PDF filter beside the program,
# each with its man page; their targets may be defined anywhere in the project, so the rules are
# made when the top folder has been read. They come last, after every program is in place: a
# stripped installation (the package's) also loses the compiler's notes then, as Debian strips
# them.
function(kvpriest_install_late)
  set(programs ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kvpriest_installed_launcher>
    ${KVPRIEST_LIBEXEC_DIR}/$<TARGET_FILE_NAME:kvpriest>)
  if(TARGET kvpriest-index)
    install(TARGETS kvpriest-index RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${kvpriest_index_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/dist/kvpriest-index.schema.json DESTINATION ${KVPRIEST_SHARE_DIR})
    list(APPEND programs ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kvpriest-index>)
  endif()
  if(TARGET kvpriest-pdf)
    install(FILES ${kvpriest_installed_man_pages}/kvpriest-pdf.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND programs ${KVPRIEST_LIBEXEC_DIR}/$<TARGET_FILE_NAME:kvpriest-pdf>)
  endif()
  foreach(file ${programs})
    if(NOT IS_ABSOLUTE ${file})
      set(file "\${CMAKE_INSTALL_PREFIX}/${file}")
    endif()
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}${file}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
  install(CODE "kvpriest_record_end()")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kvpriest_install_late)

# `cmake --build build --target uninstall` (`make uninstall`): removes what `cmake --install` of
# this build folder put in place, by its record.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DRECORD=${kvpriest_install_record} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what was installed" VERBATIM)

# The Debian package: `make deb`, or `cpack -G DEB` in the build folder. Its version is the
# project's with the package's own revision (1.0-1), as the change log says.
set(KVPRIEST_MAINTAINER "kvpriest developers <kvpriest@example.org>"
    CACHE STRING "The Maintainer field of the Debian package and its change log: a name and <an e-mail address>")
if(NOT KVPRIEST_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<> ]+>$")
  message(WARNING "KVPRIEST_MAINTAINER is \"${KVPRIEST_MAINTAINER}\": the package wants a name and <an e-mail address>")
endif()
set(KVPRIEST_PACKAGE_REVISION 1)
set(KVPRIEST_PACKAGE_VERSION ${PROJECT_VERSION}-${KVPRIEST_PACKAGE_REVISION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvpriest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KVPRIEST_PACKAGE_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "priest classes and spell indexes for Korvalen players")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A full-screen terminal program for players of the role-playing game\n"
    "Korvalen: define a priest class by its access to the five spheres, keep it\n"
    "as a small profile file, and print its spell index from the spell database\n"
    "that comes with it, to a text file, a document file with Epson ESC/P codes,\n"
    "or a printer.")
set(CPACK_PACKAGE_CONTACT ${KVPRIEST_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A tool for the players of a game rather than a game: Debian's games section wants its programs
# in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the binaries' own libraries, by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# What no library link shows: kvpriest-pdf draws with a monospaced font (DejaVu Sans Mono
# wanted); printing to CUPS queues loads libcups at run time (libcups2, which dpkg-shlibdeps
# cannot see) and needs a scheduler (cups). Both only suggested: printers, files and PDF files
# work without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libcups2, cups")

# The package's change log and lintian overrides, in the package only: installed by the component
# "debian", which a plain installation leaves out and the package adds to everything else.
configure_file(dist/changelog.Debian.in ${CMAKE_BINARY_DIR}/doc/changelog.Debian @ONLY)
kvpriest_compressed(kvpriest_changelog ${CMAKE_BINARY_DIR}/doc/changelog.Debian)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
# A static launcher has one of its own: lintian takes a static-pie for a shared library.
file(READ dist/lintian-overrides kvpriest_overrides)
if(KVPRIEST_LAUNCHER_STATIC)
  string(APPEND kvpriest_overrides
    "# The launcher is a static position-independent executable (static-pie, for its start time):\n"
    "# lintian takes it for a shared library that names no library, but it needs none.\n"
    "kvpriest: shared-library-lacks-prerequisites [usr/bin/kvpriest]\n")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/lintian-overrides)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/doc/lintian-overrides CONTENT "${kvpriest_overrides}" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kvpriest
        COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kvpriest;ALL;/;${CMAKE_BINARY_DIR};kvpriest;debian;/")
include(CPack)
