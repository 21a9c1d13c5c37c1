# The backend's modules and the only directions they may include each other:
#
#   base  <-  native_engine, git  <-  app
#
# velmaris_check_includes(<module> [<module it may use>...]) stops the
# configuration when a file of the calling directory includes "<other>/..."
# for a module not listed, so that a header of a higher module never slips
# into a lower one. test_support is open to every module's tests.
function(velmaris_check_includes module)
  set(allowed ${module} ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      if(included MATCHES "\\.\\./")
        message(FATAL_ERROR "${file}: include \"${included}\" climbs out of its module; name the module instead")
      endif()
      if(NOT included MATCHES "/")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" used "${included}")
      if(used STREQUAL "test_support" AND file MATCHES "/(tests|fuzz|bench)/")
        continue()
      endif()
      if(NOT used IN_LIST allowed)
        message(FATAL_ERROR "${file}: module ${module} may not include \"${included}\" (it may use: ${allowed})")
      endif()
    endforeach()
  endforeach()
endfunction()
