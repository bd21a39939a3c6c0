# cmake -P script: install, configure, build and run the consumer, and check
# what it prints.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The engine consumer's CMakeLists.txt is the README's, as a host project
# would copy it.
file(READ ${README} readme)
string(FIND "${readme}" "A host project uses an installed copy with" at)
string(SUBSTRING "${readme}" ${at} -1 readme)
if(at EQUAL -1 OR NOT readme MATCHES "```cmake\n([^`]*)```")
  message(FATAL_ERROR "no consumer CMakeLists.txt in ${README}")
endif()
set(engine_source ${WORK_DIR}/engine_consumer_source)
file(WRITE ${engine_source}/CMakeLists.txt "${CMAKE_MATCH_1}")
file(COPY ${ENGINE_CONSUMER_SOURCE}/main.cpp DESTINATION ${engine_source})

# Each consumer with each compiler, on its defaults: neither sets a language
# standard, the package's targets carry it. A sanitized build is consumed by
# its own compiler alone, whose run-time it needs.
set(flags "")
set(compilers g++ clang++)
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
  set(compilers ${CXX_COMPILER})
endif()
foreach(compiler ${compilers})
  get_filename_component(name ${compiler} NAME)
  set(consumer_build ${WORK_DIR}/consumer-${name})
  set(engine_build ${WORK_DIR}/engine_consumer-${name})
  foreach(project ${CONSUMER_SOURCE} ${engine_source})
    if(project STREQUAL CONSUMER_SOURCE)
      set(build ${consumer_build})
    else()
      set(build ${engine_build})
    endif()
    run(${CMAKE_COMMAND} -S ${project} -B ${build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${compiler} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
      "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
    run(${CMAKE_COMMAND} --build ${build})
  endforeach()

  # The consumer must run from the installed libraries, not the build tree's.
  run(${consumer_build}/consumer)
  set(expected "marker 1\nSetPLMContext 0\nselected R\nbalanced 1\n")
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "unexpected output (${name}):\n${run_output}\nexpected:\n${expected}")
  endif()

  # A consumer of the engine alone, including it as <LuCompatibilityIntCmd/...>.
  run(${engine_build}/my_command)
  set(expected "CheckObjectsInEditor -2147467259 no key\n")
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "unexpected output of the engine consumer (${name}):\n${run_output}\nexpected:\n${expected}")
  endif()
endforeach()

# The installed libraries find each other beside themselves, lucompat finds
# them in the library folder: a copy of the prefix elsewhere still runs.
foreach(library libLuCompatibilityIntCmd.so.1 libvexhost.so.1)
  run(readelf -d ${prefix}/lib/${library})
  if(NOT run_output MATCHES "RUNPATH\\)[^\n]*\\[\\$ORIGIN\\]")
    message(FATAL_ERROR "${library} has no RUNPATH $ORIGIN:\n${run_output}")
  endif()
endforeach()
set(moved ${WORK_DIR}/moved)
file(COPY ${prefix}/ DESTINATION ${moved})
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${moved}/bin/lucompat check ${EXAMPLE} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "^Export allowed: No_Err")
  message(FATAL_ERROR "the installed lucompat, moved, does not run (${code}):\n${out}\n${err}")
endif()
