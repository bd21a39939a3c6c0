# Installs the engine library and the host stand-in with their headers, and a
# package that host projects find with find_package(LuCompatibilityIntCmd).
include(CMakePackageConfigHelpers)

# The engine's headers and the contract's, in every build.
install(FILES
  ${PROJECT_SOURCE_DIR}/LuCompatibilityIntCmd/LuCompatibilityIntCmdEngine.h
  ${PROJECT_SOURCE_DIR}/LuCompatibilityIntCmd/LuCompatibilityIntCmdExport.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/LuCompatibilityIntCmd)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/contract/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vexhost
  FILES_MATCHING PATTERN "*.h")

if(LUCOMPAT_MSVC_ABI)
  # The engine in the Microsoft C++ ABI, as a host built with Microsoft's
  # compiler takes it: the DLL and its import library. The DLL needs nothing
  # at run time but the host's DLL and KERNEL32.
  install(TARGETS LuCompatibilityIntCmd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
                                        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  return()
endif()

set(LUCOMPAT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/LuCompatibilityIntCmd)

# The installed libraries find each other beside themselves, and lucompat
# finds them in the library folder, wherever the prefix is moved.
set_target_properties(LuCompatibilityIntCmd LuCompatibilityCapture vexhost PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS LuCompatibilityIntCmd LuCompatibilityCapture vexhost vexhost_sim
  EXPORT LuCompatibilityIntCmdTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET lucompat)
  file(RELATIVE_PATH lucompat_to_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(lucompat PROPERTIES INSTALL_RPATH "$ORIGIN/${lucompat_to_libdir}")
  install(TARGETS lucompat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(MINGW)
  # What the installed DLLs still need at run time beside them: the
  # toolchain's run-time DLLs they import (the stand-in's C++ run-time and
  # what that imports), read from their import tables and found beside them
  # in the build or in the toolchain's folders. The engine's DLL imports
  # none (only the host's DLL and KERNEL32); the system's DLLs, found in
  # neither, are the system's.
  set(runtime_dirs "")
  foreach(dll ${LUCOMPAT_RUNTIME_DLLS})
    get_filename_component(dir ${dll} DIRECTORY)
    list(APPEND runtime_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES runtime_dirs)
  set(installed_dlls $<TARGET_FILE:LuCompatibilityIntCmd> $<TARGET_FILE:LuCompatibilityCapture> $<TARGET_FILE:vexhost>)
  install(CODE "
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")
    file(GET_RUNTIME_DEPENDENCIES
      LIBRARIES ${installed_dlls}
      DIRECTORIES ${runtime_dirs}
      POST_EXCLUDE_FILES ${installed_dlls}
      RESOLVED_DEPENDENCIES_VAR run_time
      UNRESOLVED_DEPENDENCIES_VAR system)
    file(INSTALL \${run_time} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  ")
endif()

install(FILES
  ${PROJECT_SOURCE_DIR}/capture/LuCompatibilityCapture.h
  ${PROJECT_SOURCE_DIR}/capture/LuCompatibilityCaptureExport.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/LuCompatibilityCapture)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/sim/include/hostsim
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vexhost
  FILES_MATCHING PATTERN "*.h")

install(EXPORT LuCompatibilityIntCmdTargets
  NAMESPACE LuCompatibilityIntCmd::
  DESTINATION ${LUCOMPAT_INSTALL_CMAKEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LuCompatibilityIntCmdConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LuCompatibilityIntCmdConfig.cmake
  INSTALL_DESTINATION ${LUCOMPAT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LuCompatibilityIntCmdConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/LuCompatibilityIntCmdConfig.cmake
  ${PROJECT_BINARY_DIR}/LuCompatibilityIntCmdConfigVersion.cmake
  DESTINATION ${LUCOMPAT_INSTALL_CMAKEDIR})
