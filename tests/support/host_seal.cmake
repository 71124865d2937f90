# Builds each probe of the host seal (tests/CMakeLists.txt) and checks the
# outcome: "refused" probes must fail because their header is not found,
# "compiles" probes must build. Then looks through the core's sources for an
# include that reaches the host or the fake machine by a relative path,
# around the include roots.
#
#   cmake -DBUILD=<build tree> -DSOURCE=<source tree> -DPROBES=t=refused=h,... -P host_seal.cmake
string(REPLACE "," ";" probes "${PROBES}")
set(failures "")
foreach(probe ${probes})
  string(REPLACE "=" ";" parts ${probe})
  list(GET parts 0 target)
  list(GET parts 1 expect)
  list(GET parts 2 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE "." "[.]" pattern "${header}")
  if(expect STREQUAL "compiles")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${target}: ${header} should compile here, the build said:\n${out}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "${target}: ${header} compiled; the library must not see it\n")
  elseif(NOT out MATCHES "${pattern}'?(: No such file| file not found)")
    string(APPEND failures "${target}: failed, but not because ${header} was not found:\n${out}\n")
  else()
    message(STATUS "${target}: refused (${header} not found)")
  endif()
endforeach()

file(GLOB_RECURSE core RELATIVE ${SOURCE}/src ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h)
foreach(f ${core})
  if(f MATCHES "^platform/(host/|fake)" OR f STREQUAL "main.cpp")
    continue()
  endif()
  file(STRINGS ${SOURCE}/src/${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "[\"</](host/[A-Za-z0-9_]+[.]h|fake[A-Za-z0-9_]*[.]h)[\">]")
      string(APPEND failures "src/${f}: ${line}: the core does not include the host or the fake machine\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
