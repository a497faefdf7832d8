# vorlix_check_headers(<library> [<subfolder>...])
#
# Every header of the calling folder (and of the given subfolders) compiles as the only include of a unit: one generated unit
# per header, built with <library>'s include paths, definitions and options as part of the normal
# build, so that a header that leans on what its clients happened to include first fails the
# build at once. The headers are found by a glob that the build re-reads, so a header added to
# the folder is covered without editing a list. Nothing is linked: a Qt header needs the
# library's include paths but no moc.
function(vorlix_check_headers library)
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder IN LISTS ARGN)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS ${patterns})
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

# vorlix_refuse_qt(<library>)
#
# Stops the configuration when <library> links Qt, directly or through the libraries it links: the
# core and the session are built for fronts that have no Qt (the runner, the debugger, a browser
# page). Without Qt's include paths, a Qt include there fails to compile as well.
function(vorlix_refuse_qt library)
  set(pending ${library})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "(^|[:<,])Qt[0-9]*::")
      message(FATAL_ERROR "${library} must not use Qt, but links ${current}")
    endif()
    if(TARGET ${current})
      get_target_property(linked ${current} LINK_LIBRARIES)
      get_target_property(passed ${current} INTERFACE_LINK_LIBRARIES)
      foreach(entry IN LISTS linked passed)
        if(entry AND NOT entry MATCHES "NOTFOUND$")
          list(APPEND pending ${entry})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
