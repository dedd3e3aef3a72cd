# The Windows build's zip: `cmake --build build-windows -t zip` installs the tree (install.cmake)
# into a staging folder and packs it as build-windows/lumera-<version>-windows-x86_64.zip, one
# top folder of the same name holding bin/ (lumera.dll, lumera-files.dll, lmr.exe and the
# compiler's runtime DLLs), lib/ (the import libraries, the .def files and the CMake package for
# MinGW hosts), include/ and share/doc/; the programs and DLLs stripped of their debugging
# information (which the build tree keeps). The zip is written under another name and renamed, so a
# failed step never leaves a partial zip under its own name.
set(LUMERA_ZIP_NAME lumera-${PROJECT_VERSION}-windows-x86_64)
set(LUMERA_ZIP ${PROJECT_BINARY_DIR}/${LUMERA_ZIP_NAME}.zip)
set(_zip_stage ${PROJECT_BINARY_DIR}/zip-stage)
add_custom_target(zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_zip_stage} ${LUMERA_ZIP}.part
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --strip --prefix ${_zip_stage}/${LUMERA_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E chdir ${_zip_stage}
          ${CMAKE_COMMAND} -E tar cf ${LUMERA_ZIP}.part --format=zip ${LUMERA_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E rename ${LUMERA_ZIP}.part ${LUMERA_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_zip_stage}
  COMMENT "Packing ${LUMERA_ZIP_NAME}.zip"
  VERBATIM)
# What the install lays out must be built first.
foreach(_target lumera lumera-files lmr)
  if(TARGET ${_target})
    add_dependencies(zip ${_target})
  endif()
endforeach()
