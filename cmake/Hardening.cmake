# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all), so the packaged programs resist the same memory faults: a
# canary on every stack frame that holds an array, bounds-checked copies in the C
# library where the sizes are known, and relocations made read-only at start-up.
# Position-independent executables are the compiler's default on Debian already.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# The checked C library functions need the optimizer; an unoptimized build has none.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
if(WIN32)
  # MinGW keeps the canary's checks in a library of their own (libssp), which the
  # compiler links when the linking is told of them too.
  add_link_options(-fstack-protector-strong)
else()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
