# The link guards of the layer order (PAIRSCREEN_LAYERS in CMakeLists.txt):
# - at configure time, a layer's library may link only the libraries of layers before it;
# - at build time, each layer's library is linked whole (every object, used or not) into
#   a program of its own with only what it links, so that a call into a layer above it,
#   which that library does not link, fails as an undefined reference.
# Header-only code passes a link check; the include checker (tests/) covers it.

# The library of each layer, in order, into `libraries`; the folder of each, into `folders`.
function(pairscreen_layer_lists layers folders libraries)
  set(folder_list "")
  set(library_list "")
  foreach(entry IN LISTS layers)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(LENGTH parts count)
    set(library "")
    if(count GREATER 1)
      list(GET parts 1 library)
    endif()
    list(APPEND folder_list "${folder}")
    list(APPEND library_list "${library}")
  endforeach()
  set(${folders} "${folder_list}" PARENT_SCOPE)
  set(${libraries} "${library_list}" PARENT_SCOPE)
endfunction()

function(pairscreen_check_layer_links layers)
  pairscreen_layer_lists("${layers}" folders libraries)
  list(LENGTH libraries count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET libraries ${index} library)
    list(GET folders ${index} folder)
    if(library STREQUAL "")
      continue()
    endif()
    get_target_property(linked ${library} LINK_LIBRARIES)
    foreach(dependency IN LISTS linked)
      list(FIND libraries "${dependency}" dependency_index)
      if(dependency_index GREATER_EQUAL index)
        list(GET folders ${dependency_index} dependency_folder)
        message(FATAL_ERROR "${library} (${folder}/) links ${dependency} (${dependency_folder}/), "
                            "which is not below it in the layer order")
      endif()
    endforeach()
    set(check layer_link_check_${library})
    add_executable(${check} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/layer_link_check.cpp)
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_link_checks)
  endforeach()
endfunction()
