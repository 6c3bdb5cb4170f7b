# SPDX-License-Identifier: MIT
# The record of an installation, for `make uninstall` (uninstall.cmake): the files it put in place
# and the folders it had to make, in the build folder's install_record.txt. Included by the
# installation script: kvpriest_record_begin runs before the first file is installed and
# kvpriest_record_end after the last. A reinstallation into the same place keeps what the earlier
# record holds; the package's installation (CPack's, into its staging folder) records nothing.
#
#   prefix PATH     where the installation went (DESTDIR included)
#   folder PATH     a folder the installation made
#   file PATH       a file it installed

# Starts the record: the folders on the way to each destination (relative to the prefix) that are
# not there yet.
function(kvpriest_record_begin record)
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  if("$ENV{DESTDIR}" MATCHES "/_CPack_Packages/")
    set_property(GLOBAL PROPERTY kvpriest_record "")
    return()
  endif()
  set(lines "prefix ${root}")
  if(EXISTS "${record}")
    file(STRINGS "${record}" earlier)
    list(FIND earlier "prefix ${root}" same_prefix)
    if(same_prefix EQUAL 0)
      foreach(line ${earlier})
        if(line MATCHES "^(folder|file) ")
          list(APPEND lines "${line}")
        endif()
      endforeach()
    endif()
  endif()
  foreach(destination ${ARGN})
    set(folder "${root}/${destination}")
    while(NOT folder STREQUAL root AND NOT EXISTS "${folder}")
      list(APPEND lines "folder ${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  set_property(GLOBAL PROPERTY kvpriest_record "${record}")
  set_property(GLOBAL PROPERTY kvpriest_record_lines "${lines}")
endfunction()

# Writes the record with every file the installation put in place.
function(kvpriest_record_end)
  get_property(record GLOBAL PROPERTY kvpriest_record)
  if(NOT record)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY kvpriest_record_lines)
  foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    list(APPEND lines "file ${file}")
  endforeach()
  list(REMOVE_DUPLICATES lines)
  string(REPLACE ";" "\n" text "${lines}")
  file(WRITE "${record}" "${text}\n")
endfunction()
