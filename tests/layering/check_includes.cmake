# Reads every #include "..." of ROOT/src and ROOT/app and fails on one that goes against the layer
# order: a folder may use itself and the folders below it, never one above. The window system's
# own headers (X11, GLX, Wayland, EGL, xkbcommon, generated protocol code, D-Bus) belong to the
# platform's backends, each a folder of src/platform (x11/, wayland/), and to its services (dbus/):
# the engine below the platform and the generic part of the platform (the files of src/platform
# itself) include none of them and no backend's header, a backend includes no other backend's header,
# and a service includes none.
# Usage: cmake -DROOT=<tree> -P check_includes.cmake

# Bottom to top; a folder's rank is its position.
set(layers base gl stream texture scene timing objects effects render platform app)
# Folders of src/platform that serve every backend rather than being one (the D-Bus layer): they may
# use their system's headers, every part of the platform may use them, and they use no backend.
set(platform_services dbus)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/app/*.h ${ROOT}/app/*.cpp)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no sources under ${ROOT}/src and ${ROOT}/app")
endif()

set(violations "")
foreach(file ${files})
  # The folder a file belongs to: src/<layer>/... or app/...
  string(REGEX MATCH "^(src/([^/]+)|app)/" _ ${file})
  if(CMAKE_MATCH_1 STREQUAL "app")
    set(own app)
  else()
    set(own ${CMAKE_MATCH_2})
  endif()
  list(FIND layers ${own} own_rank)
  if(own_rank EQUAL -1)
    string(APPEND violations "  ${file}: its folder ${own} has no place in the layer order\n")
    continue()
  endif()
  get_filename_component(file_dir ${ROOT}/${file} DIRECTORY)

  # The backend a platform file belongs to: the folder of src/platform it lies in, none for the generic part.
  set(backend "")
  if(own STREQUAL "platform" AND file MATCHES "^src/platform/([^/]+)/")
    set(backend ${CMAKE_MATCH_1})
  endif()

  list(FIND layers platform platform_rank)
  if(own_rank LESS platform_rank OR (own STREQUAL "platform" AND backend STREQUAL ""))
    if(own_rank LESS platform_rank)
      set(reason "only the platform layer uses the window system")
    else()
      set(reason "only the platform's backends use the window system")
    endif()
    file(STRINGS ${ROOT}/${file} system_includes
      REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](X11/|GL/glx|wayland-|EGL/|xkbcommon/|dbus/|[^>\"]*-client-protocol\\.h)")
    foreach(line ${system_includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
      string(APPEND violations "  ${file} includes ${header}: ${reason}\n")
    endforeach()
  endif()

  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(EXISTS ${file_dir}/${header} AND NOT IS_DIRECTORY ${file_dir}/${header})
      continue() # next to the including file: its own folder
    endif()
    if(header MATCHES "-client-protocol\\.h$")
      continue() # generated at build time from a protocol description: checked above
    endif()
    string(REGEX MATCH "^([^/]+)/" _ ${header})
    set(used ${CMAKE_MATCH_1})
    list(FIND layers "${used}" used_rank)
    if(used STREQUAL "" OR used_rank EQUAL -1)
      string(APPEND violations "  ${file} includes ${header}, which is in no layer\n")
    elseif(used_rank GREATER own_rank)
      string(APPEND violations "  ${file} includes ${header}: ${own} may not use ${used}, which sits above it\n")
    elseif(used STREQUAL "platform" AND header MATCHES "^platform/([^/]+)/[^/]")
      list(FIND platform_services "${CMAKE_MATCH_1}" used_service)
      list(FIND platform_services "${backend}" own_service)
      if(NOT used_service EQUAL -1)
        # a service: anyone in the platform may use it
      elseif(NOT own_service EQUAL -1)
        string(APPEND violations "  ${file} includes ${header}: the platform's ${backend} layer uses no backend\n")
      elseif(own STREQUAL "app")
        string(APPEND violations "  ${file} includes ${header}: the program reaches the backends only through the platform\n")
      elseif(backend STREQUAL "")
        string(APPEND violations "  ${file} includes ${header}: the generic platform uses no backend's header\n")
      elseif(NOT backend STREQUAL CMAKE_MATCH_1)
        string(APPEND violations
          "  ${file} includes ${header}: the backends ${backend} and ${CMAKE_MATCH_1} are peers, neither uses the other\n")
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  string(REPLACE ";" " " order "${layers}")
  message(FATAL_ERROR "Includes against the layer order (${order}, bottom to top):\n${violations}")
endif()
list(LENGTH files count)
message(STATUS "${count} files follow the layer order")
