# Configuring fails when the window toolkit leaks out of its one home: a target that
# must run without windows (the command line, the engine, the run's logic) reaches a
# Qt library through anything it links, or a source file outside the allowed places
# includes a Qt header. A second toolkit or a windowless build then needs no edits
# outside platform/ui/qt/.

include(${CMAKE_CURRENT_LIST_DIR}/LinkClosure.cmake)

# A link item that names a Qt library: an imported Qt target or a Qt library file.
function(_tolvarin_is_toolkit_item item out)
  if(item MATCHES "^Qt[0-9]*::" OR item MATCHES "(^|/|-l)(lib)?Qt[0-9]+[A-Za-z]*(\\.so[.0-9]*|\\.a)?$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Fails when any target given links a Qt library, directly or through others.
function(tolvarin_forbid_toolkit_links)
  foreach(start IN LISTS ARGN)
    if(NOT TARGET ${start})
      message(FATAL_ERROR "toolkit check: no target ${start}")
    endif()
    tolvarin_link_closure(${start} closure)
    foreach(entry IN LISTS closure)
      string(REPLACE "\t" ";" pair "${entry}")
      list(GET pair 0 item)
      list(GET pair 1 via)
      _tolvarin_is_toolkit_item("${item}" toolkit)
      if(toolkit)
        message(FATAL_ERROR "${start} must not need the window toolkit, but it links ${item} (through ${via})")
      endif()
    endforeach()
  endforeach()
endfunction()

# Fails when a .h or .cpp file below one of the folders (relative to root) includes a
# Qt header, unless its path from root matches one of the ALLOWED regular expressions.
#   tolvarin_confine_toolkit_includes(ROOT dir FOLDERS a b ... ALLOWED re1 re2 ...)
function(tolvarin_confine_toolkit_includes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "ROOT" "FOLDERS;ALLOWED")
  set(strays)
  foreach(folder IN LISTS arg_FOLDERS)
    file(GLOB_RECURSE sources ${arg_ROOT}/${folder}/*.h ${arg_ROOT}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative ${arg_ROOT} ${source})
      set(allowed FALSE)
      foreach(pattern IN LISTS arg_ALLOWED)
        if(relative MATCHES "${pattern}")
          set(allowed TRUE)
          break()
        endif()
      endforeach()
      if(allowed)
        continue()
      endif()
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<Q[A-Za-z0-9_/]*>")
      if(includes)
        list(GET includes 0 first)
        string(STRIP "${first}" first)
        list(APPEND strays "${relative}: ${first}")
      endif()
    endforeach()
  endforeach()
  if(strays)
    list(JOIN strays "\n  " listed)
    message(FATAL_ERROR "Qt headers are included outside platform/ui/qt/:\n  ${listed}")
  endif()
endfunction()
