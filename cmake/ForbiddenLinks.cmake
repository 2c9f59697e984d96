# Configuring fails when a target's link closure holds a library it must not need:
# the engine is to build where glib is not at home, so it must not link glib, not
# even through another library.

# Walks everything `start` links, directly or through other targets, imported ones
# included, and fails on the first item whose name matches `pattern`.
function(tolvarin_forbid_links_matching pattern)
  foreach(start IN LISTS ARGN)
    set(seen ${start})
    set(queue ${start})
    while(queue)
      list(POP_FRONT queue current)
      set(items)
      get_target_property(type ${current} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${current} LINK_LIBRARIES)
        if(direct)
          list(APPEND items ${direct})
        endif()
      endif()
      get_target_property(public ${current} INTERFACE_LINK_LIBRARIES)
      if(public)
        list(APPEND items ${public})
      endif()
      foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(item MATCHES "${pattern}")
          message(FATAL_ERROR "${start} links ${item} (through ${current}), which it must not need")
        endif()
        if(TARGET "${item}" AND NOT item IN_LIST seen)
          list(APPEND seen ${item})
          list(APPEND queue ${item})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# glib and the libraries built on it, by target name or library file.
set(TOLVARIN_GLIB_PATTERN "[Gg][Ll][Ii][Bb]|[Gg][Ss][Ff]|gobject|gio-2")
