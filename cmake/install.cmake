# What `cmake --install` lays out (GNUInstallDirs, under CMAKE_INSTALL_PREFIX):
#   lib/liblumera.so.0 (and the readers library), include/lumera/, bin/lmr and bin/lmr-sim,
#   lib/cmake/lumera/ (find_package(lumera): lumera::lumera, lumera::files, lumera::archive),
#   lib/pkgconfig/lumera.pc, lumera-files.pc and lumera-archive.pc,
#   lib/udev/rules.d/60-lumera.rules,
#   share/man/man1/, share/doc/lumera/.
# On Windows (MinGW): bin/ holds the DLLs, lmr.exe and the compiler's runtime DLLs, lib/ the
# import libraries and the .def files, and there is no udev rule.
# Components: runtime (the shared objects, the udev rule, the license), dev (headers, the
# linker's .so names, the CMake package, the .pc files), tools (the programs, their man pages),
# doc. Further parts (bindings) add their own install() calls and components here.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LUMERA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/lumera)
set(LUMERA_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(LUMERA_INSTALL_UDEVDIR lib/udev/rules.d)

# The libraries a host links, as exported: lumera::lumera and (once built) lumera::files.
set(LUMERA_EXPORTED_LIBRARIES lumera)
set_target_properties(lumera PROPERTIES EXPORT_NAME lumera)
if(TARGET lumera-files)
  list(APPEND LUMERA_EXPORTED_LIBRARIES lumera-files)
  set_target_properties(lumera-files PROPERTIES EXPORT_NAME files)
endif()
if(TARGET lumera-archive)
  list(APPEND LUMERA_EXPORTED_LIBRARIES lumera-archive)
  set_target_properties(lumera-archive PROPERTIES EXPORT_NAME archive)
endif()

install(TARGETS ${LUMERA_EXPORTED_LIBRARIES} EXPORT lumeraTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/lumera DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev FILES_MATCHING PATTERN "*.h")
if(MINGW)
  # The DLLs need the compiler's runtime beside them on a computer without it.
  foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
      find_file(_path_${_dll} ${_dll} PATHS /usr/x86_64-w64-mingw32/lib NO_CMAKE_FIND_ROOT_PATH)
      set(_path "${_path_${_dll}}")
    endif()
    if(EXISTS "${_path}")
      install(FILES "${_path}" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    endif()
  endforeach()
  # The module definitions of the DLLs' exports, for hosts of other compilers (README).
  foreach(_library IN LISTS LUMERA_EXPORTED_LIBRARIES)
    install(FILES ${PROJECT_BINARY_DIR}/${_library}.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  endforeach()
endif()
if(TARGET lmr)
  install(TARGETS lmr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  if(TARGET lmr-sim)
    install(TARGETS lmr-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endif()

# The CMake package.
install(EXPORT lumeraTargets NAMESPACE lumera:: DESTINATION ${LUMERA_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/lumeraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/lumeraConfig.cmake INSTALL_DESTINATION ${LUMERA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/lumeraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/lumeraConfig.cmake
              ${PROJECT_BINARY_DIR}/package/lumeraConfigVersion.cmake
  DESTINATION ${LUMERA_INSTALL_CMAKEDIR} COMPONENT dev)

# pkg-config files. By default their prefix is found from where the file lies (${pcfiledir}), so
# the installed tree can move as a whole; a distribution's package, whose prefix is fixed, writes
# the prefix itself (-DLUMERA_PKGCONFIG_RELOCATABLE=OFF, as debian/rules does).
option(LUMERA_PKGCONFIG_RELOCATABLE "The .pc files find their prefix from where they lie" ON)
if(LUMERA_PKGCONFIG_RELOCATABLE)
  file(RELATIVE_PATH _lumera_pc_to_prefix /${LUMERA_INSTALL_PKGCONFIGDIR} /)
  string(REGEX REPLACE "/$" "" _lumera_pc_to_prefix "${_lumera_pc_to_prefix}")
  set(LUMERA_PC_PREFIX "\${pcfiledir}/${_lumera_pc_to_prefix}")
else()
  set(LUMERA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
set(_lumera_pc_files lumera)
if(TARGET lumera-files)
  list(APPEND _lumera_pc_files lumera-files)
endif()
if(TARGET lumera-archive)
  list(APPEND _lumera_pc_files lumera-archive)
endif()
foreach(_pc IN LISTS _lumera_pc_files)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${_pc}.pc.in ${PROJECT_BINARY_DIR}/package/${_pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${_pc}.pc DESTINATION ${LUMERA_INSTALL_PKGCONFIGDIR}
    COMPONENT dev)
endforeach()

if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/udev/60-lumera.rules DESTINATION ${LUMERA_INSTALL_UDEVDIR}
    COMPONENT runtime)
endif()
if(LUMERA_MAN_PAGES)
  install(FILES ${LUMERA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
# The examples as a host's developer builds them, without the file that builds them in this tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc
  REGEX "/examples/build[^/]*$" EXCLUDE REGEX "/examples/CMakeLists\\.txt$" EXCLUDE)
