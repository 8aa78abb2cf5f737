# cmake -DSOURCE_DIR=<top> -P CheckIncludeOrder.cmake
#
# Each library may include the headers of itself and of the libraries before
# it in the order below; the widget half of platform/ (platform/widgets) only
# those of platform/. Fails on the first pass listing every include that
# breaks the order, so no include reaches up and none can close a cycle
# across libraries.
cmake_minimum_required(VERSION 3.25)
set(order platform core platform/widgets controls devices deviceviews reports shell entries startlists finish)

function(allowed_for lib out)
  if(lib STREQUAL "platform/widgets")
    set(${out} platform platform/widgets PARENT_SCOPE)
    return()
  endif()
  set(result)
  foreach(candidate ${order})
    list(APPEND result ${candidate})
    if(candidate STREQUAL lib)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The library a path inside the tree belongs to (the longest matching folder).
function(library_of path out)
  set(found "")
  foreach(lib ${order})
    string(LENGTH "${lib}/" len)
    string(SUBSTRING "${path}" 0 ${len} head)
    if(head STREQUAL "${lib}/")
      set(found ${lib})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(violations "")
foreach(lib ${order})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${lib})
    continue()
  endif()
  allowed_for(${lib} allowed)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${lib}/*.cpp ${SOURCE_DIR}/${lib}/*.h)
  foreach(file ${files})
    library_of(${file} owner)
    if(NOT owner STREQUAL lib)
      continue()   # a file of a library in a subfolder is checked for that one
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" target "${line}")
      library_of(${target} targetLib)
      if(targetLib STREQUAL "" OR targetLib IN_LIST allowed)
        continue()
      endif()
      string(APPEND violations "  ${file} (${lib}) includes ${target} (${targetLib})\n")
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the library order:\n${violations}")
endif()
message(STATUS "Every include follows the library order.")
