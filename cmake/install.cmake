# Installs the engine library and the host stand-in with their headers, and a
# package that host projects find with find_package(LuCompatibilityIntCmd).
include(CMakePackageConfigHelpers)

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

install(FILES
  ${PROJECT_SOURCE_DIR}/LuCompatibilityIntCmd/LuCompatibilityIntCmdEngine.h
  ${PROJECT_SOURCE_DIR}/LuCompatibilityIntCmd/LuCompatibilityIntCmdExport.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/LuCompatibilityIntCmd)
install(FILES
  ${PROJECT_SOURCE_DIR}/capture/LuCompatibilityCapture.h
  ${PROJECT_SOURCE_DIR}/capture/LuCompatibilityCaptureExport.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/LuCompatibilityCapture)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/contract/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vexhost
  FILES_MATCHING PATTERN "*.h")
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
