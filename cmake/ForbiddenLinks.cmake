# Configuring fails when a target's link closure holds a library it must not need:
# the engine is to build where glib is not at home, so it must not link glib, not
# even through another library.
include(${CMAKE_CURRENT_LIST_DIR}/LinkClosure.cmake)

# Fails on the first item linked by any target given, directly or through others,
# whose name matches `pattern`.
function(tolvarin_forbid_links_matching pattern)
  foreach(start IN LISTS ARGN)
    tolvarin_link_closure(${start} closure)
    foreach(entry IN LISTS closure)
      string(REPLACE "\t" ";" pair "${entry}")
      list(GET pair 0 item)
      list(GET pair 1 via)
      if(item MATCHES "${pattern}")
        message(FATAL_ERROR "${start} links ${item} (through ${via}), which it must not need")
      endif()
    endforeach()
  endforeach()
endfunction()

# glib and the libraries built on it, by target name or library file.
set(TOLVARIN_GLIB_PATTERN "[Gg][Ll][Ii][Bb]|[Gg][Ss][Ff]|gobject|gio-2")
