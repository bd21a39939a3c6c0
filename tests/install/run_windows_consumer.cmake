# cmake -P script: install a Windows build into a temporary prefix, build the
# consumer against it with the same toolchain, and run it under Wine from the
# prefix's bin folder, beside the installed DLLs and nothing else of the
# build: what the install puts there must be all that it needs.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${build} -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DLuCompatibilityIntCmd_DIR=${prefix}/lib/cmake/LuCompatibilityIntCmd
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run(${CMAKE_COMMAND} --build ${build})
file(COPY ${build}/consumer.exe DESTINATION ${prefix}/bin)

# The build's Wine prefix, set up already.
set(ENV{LUCOMPAT_WINE_BUILD} ${BUILD_DIR})
run(${WINE_RUN} ${prefix}/bin/consumer.exe)
string(REPLACE "\r" "" run_output "${run_output}")
set(expected "marker 1\nSetPLMContext 0\nselected R\nbalanced 1\n")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "unexpected output:\n${run_output}\nexpected:\n${expected}")
endif()
file(GLOB installed RELATIVE ${prefix}/bin ${prefix}/bin/*.dll)
message(STATUS "the consumer ran beside ${installed}")
