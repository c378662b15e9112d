# The hardening flags of a Debian package build, as dpkg-buildflags gives
# them with every hardening feature on (stack protector, fortified string
# and stdio functions, format checks, read-only relocations, immediate
# binding): the flags of "hardening=+all" less those of "hardening=-all,+pie",
# so that its base flags (-g -O2, the file prefix map) leave the build type's
# own untouched. The program, its plug-ins and tools, and the tests that
# check their bytes, are built with them; the sanitizer and fuzzing builds,
# whose run-times replace the fortified functions, and unoptimised builds,
# where fortifying does nothing, are not.
option(CADENZA_HARDEN "Build with the Debian hardening flags" ON)

# The flags of one variable (CPPFLAGS, CFLAGS, CXXFLAGS, LDFLAGS) that the
# hardening features add, into OUT; empty when dpkg-buildflags is missing.
function(cadenza_hardening_flags variable out)
  set(${out} "" PARENT_SCOPE)
  find_program(CADENZA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT CADENZA_DPKG_BUILDFLAGS)
    return()
  endif()
  foreach(_set hardened base)
    if(_set STREQUAL hardened)
      set(_options "hardening=+all")
    else()
      set(_options "hardening=-all,+pie")
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${_options}
              ${CADENZA_DPKG_BUILDFLAGS} --get ${variable}
      OUTPUT_VARIABLE _text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      return()
    endif()
    separate_arguments(_${_set} UNIX_COMMAND "${_text}")
  endforeach()
  if(_base)
    list(REMOVE_ITEM _hardened ${_base})
  endif()
  set(${out} "${_hardened}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${CMAKE_BUILD_TYPE}" _cadenza_build_type)
if(CADENZA_HARDEN AND NOT CADENZA_SANITIZE AND NOT CADENZA_TSAN AND NOT CADENZA_FUZZ
   AND NOT _cadenza_build_type STREQUAL "DEBUG" AND NOT _cadenza_build_type STREQUAL "")
  cadenza_hardening_flags(CPPFLAGS _cpp)
  cadenza_hardening_flags(CFLAGS _c)
  cadenza_hardening_flags(CXXFLAGS _cxx)
  cadenza_hardening_flags(LDFLAGS _ld)
  if(NOT _cpp AND NOT _cxx AND NOT _ld)
    # No dpkg-buildflags (a system without dpkg-dev): what it gives on Debian 12.
    set(_cpp -D_FORTIFY_SOURCE=2)
    set(_c -fstack-protector-strong -Wformat -Werror=format-security)
    set(_cxx ${_c})
    set(_ld -Wl,-z,relro -Wl,-z,now)
  endif()
  foreach(_flag IN LISTS _cpp)
    add_compile_options(${_flag})
  endforeach()
  foreach(_flag IN LISTS _c)
    add_compile_options($<$<COMPILE_LANGUAGE:C>:${_flag}>)
  endforeach()
  foreach(_flag IN LISTS _cxx)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${_flag}>)
  endforeach()
  add_link_options(${_ld})
  list(JOIN _cpp " " _shown_cpp)
  list(JOIN _cxx " " _shown_cxx)
  list(JOIN _ld " " _shown_ld)
  message(STATUS "Hardening: ${_shown_cpp} ${_shown_cxx} ${_shown_ld}")
endif()
