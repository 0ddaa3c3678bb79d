# The include guard of the layer order: reads every #include "folder/..." of src/ and fails
# on one that names a folder later in the order than the including file's own folder (a
# header-only type passes the link checks of src/layers.cmake, so this is the check that
# catches it). Run by ctest as:
#   cmake -DSOURCE_DIR=<src> -DLAYERS=<folder|folder|...> -P check_layer_includes.cmake
# LAYERS is the folder half of PAIRSCREEN_LAYERS (src/CMakeLists.txt), lowest first. A
# file belongs to the longest listed folder its path starts with.

# Known upward includes, each "FILE -> HEADER: why"; each one must still occur, so that an
# entry goes once the include does. None today.
set(EXCEPTIONS
)

if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=src -DLAYERS=core|threads|... -P check_layer_includes.cmake")
endif()
string(REPLACE "|" ";" folders "${LAYERS}")
# The globs below take a whole path; a relative one is taken from the working directory.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The index in `folders` of the folder that `path` (relative to src/) lies in, or -1.
function(layer_of path result)
  set(best -1)
  set(best_length 0)
  set(index 0)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${index})
      set(best_length ${length})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${result} ${best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
# A folder that holds no source (a wrong path) would otherwise pass with nothing checked.
if(NOT sources)
  message(FATAL_ERROR "layer order not checked: no .h or .cpp file under ${SOURCE_DIR}")
endif()
set(violations "")
set(seen_exceptions "")
set(checked 0)
foreach(source IN LISTS sources)
  layer_of("${source}" source_layer)
  if(source_layer EQUAL -1)
    if(source MATCHES "/")
      list(APPEND violations "src/${source}: in no folder of the layer order")
    endif()
    continue()  # a build helper directly in src/
  endif()
  list(GET folders ${source_layer} source_folder)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    math(EXPR checked "${checked} + 1")
    layer_of("${header}" header_layer)
    if(header_layer EQUAL -1)
      list(APPEND violations "src/${source}: includes \"${header}\", which is in no folder of the layer order")
      continue()
    endif()
    if(header_layer LESS_EQUAL source_layer)
      continue()
    endif()
    set(known FALSE)
    foreach(exception IN LISTS EXCEPTIONS)
      if(exception MATCHES "^src/${source} -> ${header}:")
        set(known TRUE)
        list(APPEND seen_exceptions "${exception}")
      endif()
    endforeach()
    if(NOT known)
      list(GET folders ${header_layer} header_folder)
      list(APPEND violations
           "src/${source}: includes \"${header}\" (${header_folder}/), which is above ${source_folder}/ in the layer order")
    endif()
  endforeach()
endforeach()
foreach(exception IN LISTS EXCEPTIONS)
  list(FIND seen_exceptions "${exception}" found)
  if(found EQUAL -1)
    list(APPEND violations "stale exception (the include is gone; remove the entry): ${exception}")
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "layer order broken:\n${text}")
endif()
list(LENGTH sources files)
message(STATUS "layer order kept: ${checked} includes in ${files} files")
