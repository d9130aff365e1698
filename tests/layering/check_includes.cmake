# Reads every #include "..." of ROOT/src and ROOT/app and fails on one that goes against the layer
# order: a folder may use itself and the folders below it, never one above. The window system's
# own headers (Wayland, EGL, xkbcommon, generated protocol code, D-Bus) belong to the platform layer and
# above: the engine below it includes none of them.
# Usage: cmake -DROOT=<tree> -P check_includes.cmake

# Bottom to top; a folder's rank is its position.
set(layers base gl stream texture scene timing objects effects render platform app)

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

  list(FIND layers platform platform_rank)
  if(own_rank LESS platform_rank)
    file(STRINGS ${ROOT}/${file} system_includes
      REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](wayland-|EGL/|xkbcommon/|dbus/|[^>\"]*-client-protocol\\.h)")
    foreach(line ${system_includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
      string(APPEND violations "  ${file} includes ${header}: only the platform layer uses the window system\n")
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
    endif()
  endforeach()
endforeach()

if(violations)
  string(REPLACE ";" " " order "${layers}")
  message(FATAL_ERROR "Includes against the layer order (${order}, bottom to top):\n${violations}")
endif()
list(LENGTH files count)
message(STATUS "${count} files follow the layer order")
