# vorlix_check_headers(<library>)
#
# Every header of the calling folder compiles as the only include of a unit: one generated unit
# per header, built with <library>'s include paths, definitions and options as part of the normal
# build, so that a header that leans on what its clients happened to include first fails the
# build at once. The headers are found by a glob that the build re-reads, so a header added to
# the folder is covered without editing a list. Nothing is linked: a Qt header needs the
# library's include paths but no moc.
function(vorlix_check_headers library)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(units)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME_WE)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/headers/${name}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND units ${unit})
  endforeach()
  add_library(${library}_headers OBJECT ${units})
  target_link_libraries(${library}_headers PRIVATE ${library} vorlix_warnings)
  foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS)
    get_target_property(values ${library} ${property})
    if(values)
      set_property(TARGET ${library}_headers APPEND PROPERTY ${property} ${values})
    endif()
  endforeach()
endfunction()
