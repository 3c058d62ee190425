# qv_add_deliverable(<name> SOURCES ... LINK ... EXPORTS <file>
#                    [RUNPATH_ORIGIN] [EXCLUDE_LIBS] [ALLOW_UNDEFINED])
#
# Builds one shipped shared library lib<name>.so into the common output folder.
# The file name is the SONAME (no version suffix). RUNPATH_ORIGIN lets the library
# find its neighbours (plug-ins, libRavelin) beside itself, in the build tree and
# when installed. EXCLUDE_LIBS keeps the internal static libraries' symbols out of
# the dynamic table, so copies of the platform layer never interpose between
# deliverables. ALLOW_UNDEFINED is for the plug-ins that bind functions back from
# the already loaded driver. Every deliverable gets a test comparing its dynamic
# exports with the list in EXPORTS, which every deliverable must have; its name
# joins the global property QV_DELIVERABLES, from which the tests learn which
# port plug-ins (the QvPort* names) were built.
function(qv_add_deliverable name)
  cmake_parse_arguments(QD "RUNPATH_ORIGIN;EXCLUDE_LIBS;ALLOW_UNDEFINED" "EXPORTS" "SOURCES;LINK" ${ARGN})
  if(NOT QD_EXPORTS OR NOT EXISTS "${QD_EXPORTS}")
    message(FATAL_ERROR "deliverable ${name}: EXPORTS must name its list of exports (tests/exports/${name}.txt)")
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_DELIVERABLES ${name})
  add_library(${name} SHARED ${QD_SOURCES})
  target_compile_definitions(${name} PRIVATE QV_BUILDING_DELIVERABLE=1)
  if(QD_LINK)
    target_link_libraries(${name} PRIVATE ${QD_LINK})
  endif()
  if(QD_RUNPATH_ORIGIN)
    set_target_properties(${name} PROPERTIES
      BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "\$ORIGIN")
    target_link_options(${name} PRIVATE -Wl,--enable-new-dtags)
  else()
    set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON)
  endif()
  if(QD_EXCLUDE_LIBS)
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
  if(NOT QD_ALLOW_UNDEFINED AND NOT QV_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()
  if(QV_BUILD_TESTS)
    add_test(NAME exports.${name}
      COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${name}> -DLIST=${QD_EXPORTS}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    set_tests_properties(exports.${name} PROPERTIES LABELS "exports")
  endif()
endfunction()

# qv_add_internal(<name> SOURCES ... [LINK ...]): one small static PIC library.
function(qv_add_internal name)
  cmake_parse_arguments(QI "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${QI_SOURCES})
  if(QI_LINK)
    target_link_libraries(${name} PUBLIC ${QI_LINK})
  endif()
endfunction()
