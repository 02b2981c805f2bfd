# Builds the shipped SQLite databases from their checked-in SQL at build time.
find_program(MENOLIA_SQLITE3_TOOL sqlite3 REQUIRED)

set(MENOLIA_DATABASE_OUTPUTS)
foreach(db menolia standard_exercises)
  set(sql ${CMAKE_SOURCE_DIR}/resources/${db}.sql)
  set(out ${MENOLIA_RESOURCE_DIR}/${db}.sqlite)
  # Built beside the target and renamed, so that a failed run never leaves a partial file.
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${MENOLIA_RESOURCE_DIR}
                     COMMAND ${CMAKE_COMMAND} -E remove -f ${out}.building
                     COMMAND ${MENOLIA_SQLITE3_TOOL} -bail ${out}.building ".read ${sql}"
                     COMMAND ${CMAKE_COMMAND} -E rename ${out}.building ${out}
                     DEPENDS ${sql}
                     COMMENT "Building ${db}.sqlite"
                     VERBATIM)
  list(APPEND MENOLIA_DATABASE_OUTPUTS ${out})
endforeach()
add_custom_target(menolia_databases ALL DEPENDS ${MENOLIA_DATABASE_OUTPUTS})
add_dependencies(menolia_resources menolia_databases)
