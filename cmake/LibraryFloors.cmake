# The oldest release of each library loaded on first use that has every function the program
# calls. Configure requires it, and the program checks the one it loads against the same number
# (cmake/LazyLibraryStubs.cpp.in): an older one is refused with a message before any of its
# functions runs, not ended at the first call of a function it lacks.
#
# Each entry: the library as cmake/LazyLibraries.cmake loads it | its pkg-config module | its
# name for people | the floor | how the loaded one tells its version: the prefix of its
# major/minor/micro_version functions, "curl" (curl_version_info), or "has:FUNCTION", a function
# the floor added | "required", or "optional" where the program goes on without it (the keyring
# then keeps to the program's own file) | a function of the floor's release that the program
# calls: the library's module refers to it, weakly, so that a packager's tools (dpkg-shlibdeps)
# give the package the same floor.
set(MENOLIA_LIBRARY_FLOORS
    "gtk-4|gtk4|GTK|4.7.2|gtk_get_|required|gtk_event_controller_scroll_get_unit"
    "webkitgtk-6.0|webkitgtk-6.0|WebKitGTK|2.41.90|webkit_get_|required|webkit_cookie_manager_replace_cookies"
    "soup-3.0|libsoup-3.0|libsoup|3.0.3|soup_get_|required|soup_session_error_quark"
    "curl|libcurl|libcurl|7.83.0|curl|required|curl_easy_header"
    "secret-1|libsecret-1|libsecret|0.18|has:secret_value_get_text|optional|secret_value_get_text")

# MENOLIA_FLOOR_<pkg-config module>: the requirement's number, as in gtk4>=${MENOLIA_FLOOR_gtk4}.
foreach(entry ${MENOLIA_LIBRARY_FLOORS})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 1 module)
  list(GET fields 3 floor)
  set(MENOLIA_FLOOR_${module} ${floor})
endforeach()
