# The package's changelog is the one place that says which version was released when:
# the package takes its version from the project and the AppStream release its date
# from the changelog's latest entry, and configuring stops when the two versions differ.

# Sets TOLVARIN_RELEASE_DATE (YYYY-MM-DD) from the latest entry of `changelog`.
function(tolvarin_read_debian_changelog changelog)
  file(STRINGS ${changelog} lines)
  list(GET lines 0 heading)
  # tolvarin (VERSION) DISTRIBUTION; urgency=...
  if(NOT heading MATCHES "^tolvarin \\(([^)]+)\\) ")
    message(FATAL_ERROR "${changelog}: the first line is not a Debian changelog heading: ${heading}")
  endif()
  # The package is native (its Debian packaging lives in its own sources), so the
  # changelog's version carries no Debian revision and equals the project's.
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${changelog}: the latest entry is for version ${CMAKE_MATCH_1}; "
                        "add an entry for version ${PROJECT_VERSION}")
  endif()
  # The entry's trailer:  -- NAME <ADDRESS>  Sun, 13 Dec 2026 12:00:00 +0000
  foreach(line IN LISTS lines)
    if(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(day ${CMAKE_MATCH_1})
      set(month_name ${CMAKE_MATCH_2})
      set(year ${CMAKE_MATCH_3})
      break()
    endif()
  endforeach()
  if(NOT DEFINED year)
    message(FATAL_ERROR "${changelog}: the latest entry has no trailer line with its date")
  endif()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${month_name} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: unknown month ${month_name} in the latest entry's date")
  endif()
  math(EXPR month "${month} + 1")
  string(LENGTH "${day}" day_digits)
  if(day_digits EQUAL 1)
    set(day "0${day}")
  endif()
  if(month LESS 10)
    set(month "0${month}")
  endif()
  set(TOLVARIN_RELEASE_DATE "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()
