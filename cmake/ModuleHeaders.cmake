# A module's headers are included as "<folder>/<file>.hpp". Each module folder is made
# visible under that name only to the targets that link one of its libraries: the folder
# is linked into an include root of its own, which the library exports. A layer can
# therefore include only what it links.
function(qv_module_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/module-include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
