# The steps of platform/, lowest first: a folder may reach the steps below its own and, of its own
# step, only itself. cmake/CheckFloors.cmake refuses an include or a named class that climbs a
# step; the build refuses a call that does (menolia_platform_libraries below).
set(platform_steps "foundation encoding"
                   "analytics biometrics cookies device graphics imagecache keychain notifications pasteboard realtime"
                   "web" "ui" "contacts healthstore mail watch")

# A static library per step (menolia_platform_step0, step1, ...), each linked only to the step
# below it and linked alone as the floors are (cmake/FloorLinks.cmake): a call into a step above,
# even through a declaration written by hand, is then an undefined symbol. menolia_platform
# brings every step. Sets MENOLIA_PLATFORM_LIBRARIES to the steps' libraries, lowest first.
function(menolia_platform_libraries source_dir)
  file(GLOB_RECURSE every CONFIGURE_DEPENDS ${source_dir}/platform/*.cpp ${source_dir}/platform/*.h)
  set(below "")
  set(libraries)
  set(index 0)
  foreach(names ${platform_steps})
    string(REPLACE " " ";" names "${names}")
    set(sources)
    foreach(name ${names})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${source_dir}/platform/${name}/*.cpp
           ${source_dir}/platform/${name}/*.h)
      list(APPEND sources ${found})
    endforeach()
    if(sources)
      list(REMOVE_ITEM every ${sources})
    endif()
    set(library menolia_platform_step${index})
    add_library(${library} STATIC ${sources})
    if(below)
      target_link_libraries(${library} PUBLIC ${below})
    endif()
    menolia_link_alone(${library})
    list(APPEND libraries ${library})
    set(below ${library})
    math(EXPR index "${index} + 1")
  endforeach()
  # A file outside every step would be left out of the build without a word.
  if(every)
    list(JOIN every "\n  " shown)
    message(FATAL_ERROR "These files of platform/ are in no step (cmake/PlatformSteps.cmake):\n  ${shown}")
  endif()
  add_library(menolia_platform INTERFACE)
  target_link_libraries(menolia_platform INTERFACE ${below})
  set(MENOLIA_PLATFORM_LIBRARIES ${libraries} PARENT_SCOPE)
endfunction()
