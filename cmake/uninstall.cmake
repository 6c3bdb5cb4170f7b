# SPDX-License-Identifier: MIT
# Removes what the installations recorded in install_record.txt put in place
# (cmake -DRECORD=FILE -P uninstall.cmake; see install_record.cmake): the files, then the folders
# they made, where those are left empty. A folder that was there before stays, and so does
# anything that was not installed (with the folder that holds it).
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "Nothing to uninstall: no ${RECORD} (it is written by make install)")
endif()
file(STRINGS "${RECORD}" lines)
set(removed 0)
set(folders "")
foreach(line ${lines})
  if(line MATCHES "^file (.+)$")
    set(file "${CMAKE_MATCH_1}")
    if(IS_SYMLINK "${file}" OR (EXISTS "${file}" AND NOT IS_DIRECTORY "${file}"))
      file(REMOVE "${file}")
      math(EXPR removed "${removed} + 1")
    endif()
  elseif(line MATCHES "^folder (.+)$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  endif()
endforeach()
message(STATUS "Removed ${removed} installed files")

# The deepest folders first, so that a folder is empty once its made folders are gone.
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(GLOB entries LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(entries)
      message(STATUS "Kept ${folder}: it holds what was not installed")
    else()
      file(REMOVE_RECURSE "${folder}")
    endif()
  endif()
endforeach()
file(REMOVE "${RECORD}")
