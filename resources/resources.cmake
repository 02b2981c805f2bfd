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

# ---- Artwork -----------------------------------------------------------------------------------
# Pictures are drawn at build time by small Cairo programs into the resource folder (beside the
# skins' checked-in Settings.plist files). Each program's stamp lives among its pictures (hidden,
# so no list shows it): removing the drawn folder draws it again.
function(menolia_artwork name source stamp comment)
  add_executable(menolia_${name}_art ${CMAKE_SOURCE_DIR}/resources/Skins/.artwork/${source})
  target_link_libraries(menolia_${name}_art PRIVATE PkgConfig::CAIRO)
  menolia_warnings(menolia_${name}_art)
  set(out ${MENOLIA_RESOURCE_DIR}/${stamp})
  add_custom_command(OUTPUT ${out}
                     COMMAND menolia_${name}_art ${MENOLIA_RESOURCE_DIR}
                     COMMAND ${CMAKE_COMMAND} -E touch ${out}
                     DEPENDS menolia_${name}_art
                     COMMENT "Drawing the ${comment}"
                     VERBATIM)
  add_custom_target(menolia_${name}_artwork ALL DEPENDS ${out})
  add_dependencies(menolia_resources menolia_${name}_artwork)
endfunction()

# The skins' pictures and the shared frame and arrow pictures.
menolia_artwork(skin DrawSkinArtwork.cpp Skins/.drawn "skin artwork")
# The calendar's mark pictures.
menolia_artwork(calendar DrawCalendarArtwork.cpp images/.calendar-drawn "calendar artwork")
# The day-note editor's symptom, mood and icon pictures.
menolia_artwork(note DrawNoteArtwork.cpp images/.note-drawn "note artwork")
# The reminder screens' pictures.
menolia_artwork(reminder DrawReminderArtwork.cpp images/.reminder-drawn "reminder artwork")
# The pictures of the TTC "Learn More" page.
menolia_artwork(ttc_learn DrawTTCLearnMoreArtwork.cpp images/.ttc-learn-drawn "TTC Learn More artwork")
# The application's icon, as the account alert banner shows it.
menolia_artwork(app_icon DrawAppIconArtwork.cpp images/.app-icon-drawn "application icon")
# The windows' icon, by the name the desktop file gives it, laid out as the desktop's icon theme
# is, where the program's icon search looks.
set(MENOLIA_WINDOW_ICON ${MENOLIA_RESOURCE_DIR}/icons/hicolor/256x256/apps/com.menolia.app.png)
add_custom_command(OUTPUT ${MENOLIA_WINDOW_ICON}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${MENOLIA_RESOURCE_DIR}/icons/hicolor/256x256/apps
                   COMMAND ${CMAKE_COMMAND} -E copy ${MENOLIA_RESOURCE_DIR}/images/app_icon_256.png ${MENOLIA_WINDOW_ICON}
                   DEPENDS ${MENOLIA_RESOURCE_DIR}/images/.app-icon-drawn
                   COMMENT "Naming the windows' icon"
                   VERBATIM)
add_custom_target(menolia_window_icon ALL DEPENDS ${MENOLIA_WINDOW_ICON})
add_dependencies(menolia_window_icon menolia_app_icon_artwork)
add_dependencies(menolia_resources menolia_window_icon)
# The charts summary's row icons.
menolia_artwork(chart_summary DrawChartSummaryArtwork.cpp images/.chart-summary-drawn "charts summary icons")
# The restore-from-mail scenes and the first-run picture of the account screens.
menolia_artwork(account DrawAccountArtwork.cpp images/.account-drawn "account artwork")
# The TTC chart key's pictures, drawn from the marks file the chart page draws with.
set(MENOLIA_TTC_MARKS ${CMAKE_SOURCE_DIR}/resources/ttc/ttc_chart_marks.js)
add_executable(menolia_ttc_chartkey_art ${CMAKE_SOURCE_DIR}/resources/Skins/.artwork/DrawTTCChartKeyArtwork.cpp)
target_link_libraries(menolia_ttc_chartkey_art PRIVATE PkgConfig::CAIRO nlohmann_json::nlohmann_json)
menolia_warnings(menolia_ttc_chartkey_art)
add_custom_command(OUTPUT ${MENOLIA_RESOURCE_DIR}/images/.ttc-chartkey-drawn
                   COMMAND menolia_ttc_chartkey_art ${MENOLIA_RESOURCE_DIR} ${MENOLIA_TTC_MARKS}
                   COMMAND ${CMAKE_COMMAND} -E touch ${MENOLIA_RESOURCE_DIR}/images/.ttc-chartkey-drawn
                   DEPENDS menolia_ttc_chartkey_art ${MENOLIA_TTC_MARKS}
                   COMMENT "Drawing the TTC chart key artwork"
                   VERBATIM)
add_custom_target(menolia_ttc_chartkey_artwork ALL DEPENDS ${MENOLIA_RESOURCE_DIR}/images/.ttc-chartkey-drawn)
add_dependencies(menolia_resources menolia_ttc_chartkey_artwork)

# The partner profile's stand-in photo and its ready-made icons.
menolia_artwork(profile DrawProfileArtwork.cpp images/.profile-drawn "profile artwork")
# The partner messages screen's bar button and composer controls.
menolia_artwork(messages DrawMessagesArtwork.cpp images/.messages-drawn "partner messages artwork")
# The older partner sync's female/male chooser.
menolia_artwork(partner_sync DrawPartnerSyncArtwork.cpp images/.partner-sync-drawn "partner sync artwork")
# The message bubble's frame pieces, helpful thumb and action-button backgrounds.
menolia_artwork(chat DrawChatArtwork.cpp images/.chat-drawn "message bubble artwork")
