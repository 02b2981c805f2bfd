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

# ---- Skin artwork ------------------------------------------------------------------------------
# The skins' pictures and the shared frame and arrow pictures are drawn at build time by a small
# Cairo program into the resource folder (beside the skins' checked-in Settings.plist files).
add_executable(menolia_skin_art ${CMAKE_SOURCE_DIR}/resources/Skins/.artwork/DrawSkinArtwork.cpp)
target_link_libraries(menolia_skin_art PRIVATE PkgConfig::CAIRO)
menolia_warnings(menolia_skin_art)
# The stamp lives among the pictures (hidden, so no skin list shows it): removing the drawn
# folder draws it again.
set(MENOLIA_SKIN_ART_STAMP ${MENOLIA_RESOURCE_DIR}/Skins/.drawn)
add_custom_command(OUTPUT ${MENOLIA_SKIN_ART_STAMP}
                   COMMAND menolia_skin_art ${MENOLIA_RESOURCE_DIR}
                   COMMAND ${CMAKE_COMMAND} -E touch ${MENOLIA_SKIN_ART_STAMP}
                   DEPENDS menolia_skin_art
                   COMMENT "Drawing the skin artwork"
                   VERBATIM)
add_custom_target(menolia_skin_artwork ALL DEPENDS ${MENOLIA_SKIN_ART_STAMP})
add_dependencies(menolia_resources menolia_skin_artwork)

# The calendar's mark pictures, drawn the same way into the shared pictures folder.
add_executable(menolia_calendar_art ${CMAKE_SOURCE_DIR}/resources/Skins/.artwork/DrawCalendarArtwork.cpp)
target_link_libraries(menolia_calendar_art PRIVATE PkgConfig::CAIRO)
menolia_warnings(menolia_calendar_art)
set(MENOLIA_CALENDAR_ART_STAMP ${MENOLIA_RESOURCE_DIR}/images/.calendar-drawn)
add_custom_command(OUTPUT ${MENOLIA_CALENDAR_ART_STAMP}
                   COMMAND menolia_calendar_art ${MENOLIA_RESOURCE_DIR}
                   COMMAND ${CMAKE_COMMAND} -E touch ${MENOLIA_CALENDAR_ART_STAMP}
                   DEPENDS menolia_calendar_art
                   COMMENT "Drawing the calendar artwork"
                   VERBATIM)
add_custom_target(menolia_calendar_artwork ALL DEPENDS ${MENOLIA_CALENDAR_ART_STAMP})
add_dependencies(menolia_resources menolia_calendar_artwork)

# The reminder screens' pictures, drawn the same way into the shared pictures folder.
add_executable(menolia_reminder_art ${CMAKE_SOURCE_DIR}/resources/Skins/.artwork/DrawReminderArtwork.cpp)
target_link_libraries(menolia_reminder_art PRIVATE PkgConfig::CAIRO)
menolia_warnings(menolia_reminder_art)
set(MENOLIA_REMINDER_ART_STAMP ${MENOLIA_RESOURCE_DIR}/images/.reminder-drawn)
add_custom_command(OUTPUT ${MENOLIA_REMINDER_ART_STAMP}
                   COMMAND menolia_reminder_art ${MENOLIA_RESOURCE_DIR}
                   COMMAND ${CMAKE_COMMAND} -E touch ${MENOLIA_REMINDER_ART_STAMP}
                   DEPENDS menolia_reminder_art
                   COMMENT "Drawing the reminder artwork"
                   VERBATIM)
add_custom_target(menolia_reminder_artwork ALL DEPENDS ${MENOLIA_REMINDER_ART_STAMP})
add_dependencies(menolia_resources menolia_reminder_artwork)
