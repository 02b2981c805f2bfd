# A floor's library linked alone: every object of its archive, with only what its own link line
# names (the floors below it and the libraries it uses), into a program that is never run. A call
# from the floor into a floor above is then an undefined symbol and fails the build, as an include
# upwards fails include_floors. An archive linked only into programs that hold every floor would
# find the call satisfied.
function(menolia_link_alone library)
  set(main "${CMAKE_BINARY_DIR}/link_alone/main.cpp")
  if(NOT EXISTS "${main}")
    file(WRITE "${main}" "int main() { return 0; }\n")
  endif()
  add_executable(${library}_alone "${main}")
  target_link_libraries(${library}_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  # No program of these is run or installed: their debug sections only cost link time.
  target_link_options(${library}_alone PRIVATE LINKER:--strip-debug)
endfunction()
