# The web engine, its script engine, the desktop toolkit (about a hundred shared libraries with
# their media stack), the network library and OpenSSL load when one of their functions is first called,
# not at the start of every process: most runs never show a page or a window, many never reach
# the network, and loading them cost a launch more than the rest of it. Each of their functions
# gets a small stub that loads its library on the first call and then jumps straight to the
# real function.
#
# A library is loaded through a module of its own (lib/menolia/menolia-LIBRARY.so) that links
# it as usual: the modules' dependencies name every such library, where readelf -d and a
# packager's tools (dpkg-shlibdeps) find them, and the program finds the modules by its RUNPATH.
#
# The stubs are written for x86-64; elsewhere, or with MENOLIA_LAZY_LIBRARIES off, the
# libraries are linked as usual.

option(MENOLIA_LAZY_LIBRARIES "Load the web engine, the toolkit and the network library on their first use" ON)

# Their headers, and GLib, which the rest of the program loads anyway.
pkg_check_modules(LAZY_GLIB REQUIRED IMPORTED_TARGET gio-2.0 gobject-2.0 glib-2.0)
add_library(menolia_web_engine INTERFACE)
target_include_directories(menolia_web_engine SYSTEM INTERFACE ${WEBKITGTK_INCLUDE_DIRS} ${GTK4_INCLUDE_DIRS}
                           ${JSC_INCLUDE_DIRS})
target_compile_options(menolia_web_engine INTERFACE ${WEBKITGTK_CFLAGS_OTHER})
target_link_libraries(menolia_web_engine INTERFACE PkgConfig::LAZY_GLIB)
add_library(menolia_network INTERFACE)
pkg_check_modules(LAZY_TLS REQUIRED libssl libcrypto)
add_library(menolia_tls INTERFACE)
target_include_directories(menolia_tls SYSTEM INTERFACE ${LAZY_TLS_INCLUDE_DIRS})
target_include_directories(menolia_network SYSTEM INTERFACE ${CURL_INCLUDE_DIRS})
target_compile_options(menolia_network INTERFACE ${CURL_CFLAGS_OTHER})
# The desktop session's Secret Service, asked only on a desktop that offers one.
pkg_check_modules(LAZY_SECRET REQUIRED libsecret-1>=${MENOLIA_FLOOR_libsecret-1})
# The WebSocket client's library, loaded with the web engine.
pkg_check_modules(LAZY_SOUP REQUIRED libsoup-3.0>=${MENOLIA_FLOOR_libsoup-3.0})
add_library(menolia_secrets INTERFACE)
target_include_directories(menolia_secrets SYSTEM INTERFACE ${LAZY_SECRET_INCLUDE_DIRS})
target_link_libraries(menolia_secrets INTERFACE PkgConfig::LAZY_GLIB)
# The locale data (dates for people, collation, case), the XML reader (which brings the locale
# data in too), JPEG pictures and ZIP packages: a launch uses none of them, yet loading and
# relocating them cost it a tenth of its time. The code keeps to their functions (no class data
# of theirs, which would have to be there at the start).
add_library(menolia_icu INTERFACE)
target_include_directories(menolia_icu SYSTEM INTERFACE ${ICU_INCLUDE_DIRS})
target_compile_options(menolia_icu INTERFACE ${ICU_CFLAGS_OTHER})
add_library(menolia_xml INTERFACE)
target_include_directories(menolia_xml SYSTEM INTERFACE ${LIBXML2_INCLUDE_DIRS})
target_compile_options(menolia_xml INTERFACE ${LIBXML2_CFLAGS_OTHER})
add_library(menolia_jpeg INTERFACE)
target_include_directories(menolia_jpeg SYSTEM INTERFACE ${LIBJPEG_INCLUDE_DIRS})
add_library(menolia_zip INTERFACE)
target_include_directories(menolia_zip SYSTEM INTERFACE ${MINIZIP_INCLUDE_DIRS})
target_compile_options(menolia_zip INTERFACE ${MINIZIP_CFLAGS_OTHER})

# Called after the installed program's install rule (see below); nothing to do without modules.
function(menolia_lazy_program target)
endfunction()

if(NOT MENOLIA_LAZY_LIBRARIES OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_link_libraries(menolia_web_engine INTERFACE PkgConfig::WEBKITGTK PkgConfig::GTK4 PkgConfig::JSC)
  target_link_libraries(menolia_network INTERFACE PkgConfig::CURL)
  target_link_libraries(menolia_tls INTERFACE ${LAZY_TLS_LINK_LIBRARIES})
  target_link_libraries(menolia_secrets INTERFACE ${LAZY_SECRET_LINK_LIBRARIES})
  target_link_libraries(menolia_icu INTERFACE PkgConfig::ICU)
  target_link_libraries(menolia_xml INTERFACE PkgConfig::LIBXML2)
  target_link_libraries(menolia_jpeg INTERFACE PkgConfig::LIBJPEG)
  target_link_libraries(menolia_zip INTERFACE PkgConfig::MINIZIP)
  add_library(menolia_lazy_stubs INTERFACE)
  return()
endif()

# The stubs, and the code that loads each library, in a library of their own below platform/.
add_library(menolia_lazy_stubs STATIC)
target_link_libraries(menolia_lazy_stubs PRIVATE menolia_network menolia_web_engine menolia_secrets)

# The libraries loaded lazily, each on the first call of one of its own functions, and the
# prefixes of those functions (no two libraries share a prefix, so no name is stubbed twice).
set(lazy_libraries webkitgtk-6.0 gtk-4 javascriptcoregtk-6.0 soup-3.0 curl ssl crypto secret-1 icui18n icuuc xml2
                   jpeg minizip)
# OpenSSL's two libraries are stubbed whole: their names have no common prefix, and their
# thousands of relocations, resolved at load, cost every launch though only the network and
# the backup's signatures use them.
set(lazy_prefixes "webkit_" "gtk_|gdk_|gsk_" "jsc_" "soup_" "curl_" "[A-Za-z_]" "[A-Za-z_]" "secret_" "[A-Za-z_]" "[A-Za-z_]"
                  "[A-Za-z_]" "[A-Za-z_]" "[A-Za-z_]")
find_program(MENOLIA_NM NAMES nm REQUIRED)
find_program(MENOLIA_READELF NAMES readelf REQUIRED)

include(GNUInstallDirs)
set(MENOLIA_LAZY_MODULE_DIR ${CMAKE_BINARY_DIR}/lazy)
set(lazy_module_install_dir ${CMAKE_INSTALL_LIBDIR}/menolia)
# The programs made from here on find the modules beside the build, or installed.
set(CMAKE_BUILD_RPATH ${MENOLIA_LAZY_MODULE_DIR})
file(RELATIVE_PATH lazy_module_from_bin /${CMAKE_INSTALL_BINDIR} /${lazy_module_install_dir})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${lazy_module_from_bin}")

# The installed program's RUNPATH leads from its own folder to the modules: lazy/ in the build,
# rewritten in place once installed. CMake's own rewriting would leave an empty entry at the end
# of the build's RUNPATH as room, which the loader takes for the working folder: the program
# would load a library of a needed name from wherever it was started, and look for every one
# there first.
function(menolia_lazy_program target)
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  file(RELATIVE_PATH from_program ${folder} ${MENOLIA_LAZY_MODULE_DIR})
  set(built "$ORIGIN/${from_program}")
  set(installed "$ORIGIN/${lazy_module_from_bin}")
  # Room for the installed one: "/." changes no folder.
  string(LENGTH "${installed}" room)
  string(LENGTH "${built}" length)
  while(length LESS room)
    string(APPEND built "/.")
    math(EXPR length "${length} + 2")
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${built}")
  string(REPLACE "$" "\\$" built "${built}")
  string(REPLACE "$" "\\$" installed "${installed}")
  install(CODE "file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
                     OLD_RPATH \"${built}\" NEW_RPATH \"${installed}\")")
endfunction()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/LazyModule.c
     CONTENT "/* A module whose only content is its dependency on one library, loaded on first use. */\n")

# Appending to one long string copies it each time: thousands of symbols took minutes of every
# configure. Each symbol goes into short parts, joined to the whole every few hundred.
macro(menolia_lazy_flush)
  foreach(part names offsets owners stubs)
    string(APPEND ${part} "${part_${part}}")
    set(part_${part} "")
  endforeach()
endmacro()
set(names "")
set(offsets "")
set(owners "")
set(modules "")
set(floors "")
set(stubs "")
set(needs "")
set(offset 0)
set(count 0)
list(LENGTH lazy_libraries library_count)
math(EXPR last "${library_count} - 1")
foreach(i RANGE ${last})
  list(GET lazy_libraries ${i} library)
  list(GET lazy_prefixes ${i} prefixes)
  find_library(lazy_file_${i} NAMES ${library} NO_CACHE REQUIRED
               HINTS ${WEBKITGTK_LIBRARY_DIRS} ${GTK4_LIBRARY_DIRS} ${JSC_LIBRARY_DIRS} ${CURL_LIBRARY_DIRS}
               ${LAZY_TLS_LIBRARY_DIRS} ${LAZY_SECRET_LIBRARY_DIRS} ${ICU_LIBRARY_DIRS} ${LIBXML2_LIBRARY_DIRS}
               ${LIBJPEG_LIBRARY_DIRS} ${MINIZIP_LIBRARY_DIRS})
  set(file ${lazy_file_${i}})
  # Its floor (cmake/LibraryFloors.cmake), checked when it is loaded.
  set(floor_entry "{nullptr, {0, 0, 0}, nullptr, nullptr, false},")
  set(module_source ${CMAKE_BINARY_DIR}/generated/LazyModule.c)
  foreach(entry ${MENOLIA_LIBRARY_FLOORS})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 floor_library)
    if(floor_library STREQUAL library)
      list(GET fields 2 floor_name)
      list(GET fields 3 floor)
      list(GET fields 4 floor_check)
      list(GET fields 5 floor_need)
      string(REPLACE "." ";" floor_parts "${floor}.0.0")
      list(SUBLIST floor_parts 0 3 floor_parts)
      list(JOIN floor_parts ", " floor_parts)
      set(floor_optional false)
      if(floor_need STREQUAL "optional")
        set(floor_optional true)
      endif()
      set(floor_entry "{\"${floor_name}\", {${floor_parts}}, \"${floor}\", \"${floor_check}\", ${floor_optional}},")
      # A weak reference: an older library still loads, and the check above says why it is refused.
      list(GET fields 6 floor_function)
      set(module_source ${CMAKE_BINARY_DIR}/generated/LazyModule-${library}.c)
      file(CONFIGURE OUTPUT ${module_source} CONTENT
           "/* The module of one library loaded on first use. It refers to a function of the oldest release the
   program works with, so that a packager's tools give the package that floor. */
extern void ${floor_function}(void) __attribute__((weak));
void (*const menolia_floor_function)(void) = ${floor_function};\n")
    endif()
  endforeach()
  # The module that brings the library in.
  set(module menolia_lazy_module_${i})
  add_library(${module} MODULE ${module_source})
  set_target_properties(${module} PROPERTIES PREFIX "" OUTPUT_NAME "menolia-${library}"
                        LIBRARY_OUTPUT_DIRECTORY ${MENOLIA_LAZY_MODULE_DIR} SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  target_link_libraries(${module} PRIVATE -Wl,--no-as-needed ${file})
  add_dependencies(menolia_lazy_stubs ${module})
  install(TARGETS ${module} LIBRARY DESTINATION ${lazy_module_install_dir})
  string(APPEND modules "    \"menolia-${library}.so\",\n")
  string(APPEND floors "    ${floor_entry}\n")
  # Its own dependencies, but GLib's, which the program has loaded from its start.
  execute_process(COMMAND ${MENOLIA_READELF} -d ${file} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
  set(library_needs "")
  foreach(n ${needed})
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" n "${n}")
    if(NOT n MATCHES "^lib(glib|gobject|gio|gmodule|gthread)-2\\.0\\.so|^libc\\.so|^libm\\.so|^ld-linux")
      string(APPEND library_needs "${n}\\0")
    endif()
  endforeach()
  string(APPEND needs "    \"${library_needs}\",\n")
  execute_process(COMMAND ${MENOLIA_NM} -D --defined-only --format=posix ${file} OUTPUT_VARIABLE symbols
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "(^|\n)(${prefixes})[A-Za-z0-9_]*(@@[A-Za-z0-9_.]+)? [Ti] " functions "${symbols}")
  foreach(f ${functions})
    string(STRIP "${f}" f)
    string(REGEX REPLACE "[@ ].*" "" f "${f}")
    string(APPEND part_names "${f}\\0")
    string(APPEND part_offsets "${offset},")
    string(APPEND part_owners "${i},")
    string(LENGTH "${f}" length)
    math(EXPR offset "${offset} + ${length} + 1")
    string(APPEND part_stubs ".globl ${f}\n.type ${f}, @function\n.p2align 3\n${f}:\n"
           "  movq menolia_lazy_slots+${count}*8(%rip), %r11\n  testq %r11, %r11\n  jz 1f\n  jmp *%r11\n"
           "1: pushq $${count}\n  jmp menolia_lazy_first_call\n.size ${f}, .-${f}\n")
    math(EXPR count "${count} + 1")
    math(EXPR batch_end "${count} % 256")
    if(batch_end EQUAL 0)
      menolia_lazy_flush()
    endif()
  endforeach()
  menolia_lazy_flush()
endforeach()

foreach(entry ${MENOLIA_LIBRARY_FLOORS})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 floor_library)
  if(NOT floor_library IN_LIST lazy_libraries)
    message(FATAL_ERROR "cmake/LibraryFloors.cmake names ${floor_library}, which is not loaded on first use")
  endif()
endforeach()
set(MENOLIA_LAZY_MODULES "${modules}")
set(MENOLIA_LAZY_FLOORS "${floors}")
set(MENOLIA_LAZY_NEEDS "${needs}")
set(MENOLIA_LAZY_NAMES "${names}")
set(MENOLIA_LAZY_OFFSETS "${offsets}")
set(MENOLIA_LAZY_OWNERS "${owners}")
set(MENOLIA_LAZY_COUNT ${count})
set(MENOLIA_LAZY_STUBS "${stubs}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/LazyLibraryStubs.cpp.in ${CMAKE_BINARY_DIR}/generated/LazyLibraryStubs.cpp @ONLY)
target_sources(menolia_lazy_stubs PRIVATE ${CMAKE_BINARY_DIR}/generated/LazyLibraryStubs.cpp)
target_link_libraries(menolia_lazy_stubs PRIVATE ${CMAKE_DL_LIBS})
