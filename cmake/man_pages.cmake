# SPDX-License-Identifier: MIT
# The man pages with the paths of the installation they describe: the program's folder, the
# shipped database's and the documentation's, from the install prefix. Included by install.cmake,
# which writes the build's pages (build/doc/NAME) for the configured prefix, and by the
# installation script, which writes them again for the prefix in effect there (`cmake --install
# --prefix DIR`, `make install PREFIX=DIR`, the package's /usr) before it installs them.

# Writes the man page TEMPLATE (doc/NAME, with @KVPRIEST_MAN_*@ and @PROJECT_VERSION@) as OUTPUT
# for an installation into PREFIX; the folders are relative to it unless absolute.
function(kvpriest_write_man_page template output prefix libexec_dir share_dir doc_dir version)
  foreach(name libexec_dir share_dir doc_dir)
    set(path "${${name}}")
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${prefix}/${path}")
    endif()
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    # In roff a backslash is \e, a hyphen in a path \-, and a space \  (one argument of a macro).
    string(REPLACE "\\" "\\e" path "${path}")
    string(REPLACE "-" "\\-" path "${path}")
    string(REPLACE " " "\\ " path "${path}")
    set(${name} "${path}")
  endforeach()
  set(KVPRIEST_MAN_LIBEXEC_DIR "${libexec_dir}")
  set(KVPRIEST_MAN_SHARE_DIR "${share_dir}")
  set(KVPRIEST_MAN_DOC_DIR "${doc_dir}")
  set(PROJECT_VERSION "${version}")
  file(READ "${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  # Rewritten only when it changes, so that a rebuild compresses it again only then.
  if(EXISTS "${output}")
    file(READ "${output}" earlier)
    if(earlier STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${output}" "${text}")
endfunction()

# The installation script's step: every page of NAMES written for CMAKE_INSTALL_PREFIX into
# FOLDER and compressed there (gzip -n: the same bytes on every build) as NAME.gz.
function(kvpriest_man_pages_for_installation folder source libexec_dir share_dir doc_dir version)
  file(MAKE_DIRECTORY "${folder}")
  foreach(name ${ARGN})
    kvpriest_write_man_page("${source}/doc/${name}" "${folder}/${name}" "${CMAKE_INSTALL_PREFIX}"
                            "${libexec_dir}" "${share_dir}" "${doc_dir}" "${version}")
    execute_process(COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" "${folder}/${name}" "${folder}/${name}.gz"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endfunction()
