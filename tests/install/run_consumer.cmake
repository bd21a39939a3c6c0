# cmake -P script: install, configure, build and run the consumer, and check
# what it prints.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${consumer_build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${consumer_build})
set(engine_build ${WORK_DIR}/engine_consumer)
run(${CMAKE_COMMAND} -S ${ENGINE_CONSUMER_SOURCE} -B ${engine_build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${engine_build})

# The consumer must run from the installed libraries, not the build tree's.
run(${consumer_build}/consumer)
set(expected "marker 1\nSetPLMContext 0\nselected R\nbalanced 1\n")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "unexpected output:\n${run_output}\nexpected:\n${expected}")
endif()

# A consumer of the engine alone, including it as <LuCompatibilityIntCmd/...>.
run(${engine_build}/engine_consumer)
set(expected "CheckObjectsInEditor -2147467259 no key\n")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "unexpected output of the engine consumer:\n${run_output}\nexpected:\n${expected}")
endif()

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
