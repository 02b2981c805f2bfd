# The application's folders, its floors lowest first (cmake/CheckFloors.cmake keeps their order):
# what the source checks read. Tests and benchmarks are not among them.
set(product_folders platform model views online reminders community partner fertility health charts calendar shell app)

# The headers and sources of `folders` (under SOURCE_DIR) in `out`, sorted; a folder of outside
# packages (node_modules) is none of ours.
function(folder_sources out)
  set(all "")
  foreach(folder ${ARGN})
    file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    list(FILTER found EXCLUDE REGEX "/node_modules/")
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()
