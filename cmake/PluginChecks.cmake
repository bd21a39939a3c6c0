# A plug-in library the host loads, and its checks.
#
#   lucompat_plugin_load_entry(<library>)
#
# gives the library the plug-ins' load entry, DllMain
# (LuCompatibilityIntCmd/engine/LoadEntry.cpp), and makes it the library's
# entry point, which the host's loader calls
# and nothing else runs before: on Windows the DLL's entry point, with none of
# the toolchain's start-up code (the library has nothing for it to construct,
# and its TLS directory would make the system refuse DisableThreadLibraryCalls;
# DllMain then makes the run-time relocations itself); elsewhere the ELF entry
# point, which the stand-in's loader (hostsim::LoadPlugin) calls.
#
# Checks, as CTest tests (label "host"):
#
#   lucompat_plugin_checks(<library>
#     [CONTRACT_ONLY <object library of the same sources, built against the
#                     host contract's headers alone>]
#     OWN <folders of the library's own sources and headers>...
#     [EXPORTS <file of the exports a Windows DLL must have, demangled (by
#               c++filt, or llvm-undname in the Microsoft ABI), one a line:
#               exactly these>]
#     [IMPORTS <what a Windows DLL may import: DLL (any of its functions) or
#               DLL!FUNCTION>...]
#     [STD_NAMES <files of the standard library's names its sources may use;
#                 default cmake/plugin_std_names.txt (LUCOMPAT_PLUGIN_STD_NAMES),
#                 the header-only ones>...]
#     [CONFIGURATIONS <native, windows-mingw, windows-msvc: how its sources
#                      are read; default all three>...])
#
# <library>.library_check  the built library has no static object and no
#                          load-time code of its own, and a Windows DLL
#                          imports nothing but IMPORTS, when given
#                          (cmake/library_check.py, from the import table,
#                          which a stripped DLL keeps);
# <library>.contract_names[.<configuration>]
#                          its own sources use only the host contract's names
#                          on host/contract/names.txt and the standard
#                          library's on STD_NAMES (cmake/contract_names.py,
#                          read through libclang, in the templates they
#                          instantiate and the macros they expand too): as
#                          this build compiles them ("native"), and as the
#                          mingw-w64 and the Microsoft Windows targets do,
#                          with the mingw-w64 headers (when its compiler is
#                          found); with CONTRACT_ONLY, not in a cross build,
#                          whose host compiler is not the target's;
# <library>.exports        a Windows DLL exports exactly EXPORTS.
set(LUCOMPAT_CHECKS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LUCOMPAT_CONTRACT_NAMES ${PROJECT_SOURCE_DIR}/host/contract/names.txt)
set(LUCOMPAT_CONTRACT_INCLUDE ${PROJECT_SOURCE_DIR}/host/contract/include)
set(LUCOMPAT_PLUGIN_STD_NAMES ${CMAKE_CURRENT_LIST_DIR}/plugin_std_names.txt)
# The mingw-w64 compiler whose headers the Windows readings of a plug-in's
# sources take (its own search list).
find_program(LUCOMPAT_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
set(LUCOMPAT_READELF readelf)
if(CMAKE_READELF)
  set(LUCOMPAT_READELF ${CMAKE_READELF})
endif()

function(lucompat_plugin_load_entry library)
  # The one load entry of every plug-in library (the engine's own source).
  set(entry ${PROJECT_SOURCE_DIR}/LuCompatibilityIntCmd/engine/LoadEntry.cpp)
  get_target_property(sources ${library} SOURCES)
  if(NOT entry IN_LIST sources)
    target_sources(${library} PRIVATE ${entry})
    target_include_directories(${library} PRIVATE ${LUCOMPAT_CONTRACT_INCLUDE})
  endif()
  if(LUCOMPAT_MSVC_ABI)
    target_link_options(${library} PRIVATE /ENTRY:DllMain)
  elseif(WIN32)
    target_link_options(${library} PRIVATE -nostartfiles "LINKER:--entry,DllMain")
  elseif(UNIX AND NOT APPLE)
    target_link_options(${library} PRIVATE "LINKER:-e,DllMain")
  endif()
endfunction()

function(lucompat_plugin_checks library)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CONTRACT_ONLY;EXPORTS" "OWN;IMPORTS;STD_NAMES;CONFIGURATIONS")
  if(NOT arg_STD_NAMES)
    set(arg_STD_NAMES ${LUCOMPAT_PLUGIN_STD_NAMES})
  endif()
  if(NOT arg_CONFIGURATIONS)
    set(arg_CONFIGURATIONS native windows-mingw windows-msvc)
  endif()
  set(std_names "")
  foreach(file ${arg_STD_NAMES})
    list(APPEND std_names --std ${file})
  endforeach()
  set(imports "")
  foreach(dll ${arg_IMPORTS})
    list(APPEND imports --allow-import ${dll})
  endforeach()
  add_test(NAME ${library}.library_check
    COMMAND /usr/bin/python3 ${LUCOMPAT_CHECKS_DIR}/library_check.py --readelf ${LUCOMPAT_READELF}
            --objdump ${CMAKE_OBJDUMP} --nm ${CMAKE_NM} ${imports} $<TARGET_FILE:${library}>)
  set_tests_properties(${library}.library_check PROPERTIES LABELS host)

  if(NOT CMAKE_CROSSCOMPILING AND arg_CONTRACT_ONLY)
    set(sources $<TARGET_PROPERTY:${arg_CONTRACT_ONLY},SOURCES>)
    set(includes $<TARGET_PROPERTY:${arg_CONTRACT_ONLY},INCLUDE_DIRECTORIES>)
    set(defines $<TARGET_PROPERTY:${arg_CONTRACT_ONLY},COMPILE_DEFINITIONS>)
    set(own "")
    foreach(folder ${arg_OWN})
      list(APPEND own --own ${folder})
    endforeach()
    foreach(configuration ${arg_CONFIGURATIONS})
      # One test a configuration, named by it but for the build's own.
      set(name ${library}.contract_names)
      if(NOT configuration STREQUAL "native")
        if(NOT LUCOMPAT_MINGW_CXX)
          continue()
        endif()
        set(name ${name}.${configuration})
      endif()
      add_test(NAME ${name}
        COMMAND /usr/bin/python3 ${LUCOMPAT_CHECKS_DIR}/contract_names.py --list ${LUCOMPAT_CONTRACT_NAMES}
                ${std_names} --contract ${LUCOMPAT_CONTRACT_INCLUDE} ${own}
                --configuration ${configuration} --mingw-cxx "${LUCOMPAT_MINGW_CXX}" -- ${sources}
                -- "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>" "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        COMMAND_EXPAND_LISTS)
      set_tests_properties(${name} PROPERTIES LABELS host)
    endforeach()
  endif()

  if(WIN32 AND arg_EXPORTS)
    # The names as the host's compiler spells them, demangled by its ABI's rules.
    if(LUCOMPAT_MSVC_ABI)
      set(demangler --undname ${LUCOMPAT_UNDNAME})
    else()
      set(demangler --cxxfilt ${LUCOMPAT_CXXFILT})
    endif()
    add_test(NAME ${library}.exports
      COMMAND /usr/bin/python3 ${LUCOMPAT_CHECKS_DIR}/export_check.py --objdump ${CMAKE_OBJDUMP}
              ${demangler} --expect ${arg_EXPORTS} $<TARGET_FILE:${library}>)
    set_tests_properties(${library}.exports PROPERTIES LABELS host)
  endif()
endfunction()
