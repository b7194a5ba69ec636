# Platform layers with entry points taken away or an old version, and modules
# loaded from libraries at run time.
set(PAL_VARIANT_SOURCES ${CMAKE_SOURCE_DIR}/pal/headless/Pal.cpp
    ${CMAKE_SOURCE_DIR}/pal/headless/Script.cpp ${CMAKE_SOURCE_DIR}/pal/common/PalPng.cpp
    ${CMAKE_SOURCE_DIR}/pal/common/PalHost.cpp ${CMAKE_SOURCE_DIR}/pal/common/PalNet.cpp)

function(pal_variant name hidden version)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  if(hidden)
    file(WRITE ${script} "{ local: ${hidden}; };\n")
  else()
    file(WRITE ${script} "{ global: *; };\n")
  endif()
  add_library(pal_${name} SHARED ${PAL_VARIANT_SOURCES})
  target_link_libraries(pal_${name} PRIVATE PkgConfig::PNG ${CMAKE_DL_LIBS})
  target_compile_definitions(pal_${name} PRIVATE PAL_VERSION_NUMBER=${version})
  target_include_directories(pal_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(pal_${name} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
  set_target_properties(pal_${name} PROPERTIES OUTPUT_NAME Pal PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${TEST_LIB_DIR}/${name})
  add_dependencies(test_libs pal_${name})
endfunction()

pal_variant(no_key_name "PAL_file_key; PAL_file_name" 7)
pal_variant(no_pow "PAL_pow" 7)
pal_variant(no_time_pow "PAL_time; PAL_pow" 7)
pal_variant(old_version "" 6)
# A layer without the network: every connection fails.
pal_variant(no_net "PAL_net_*" 7)
# A layer whose clock the test sets (pal/headless/SetClock.cpp).
pal_variant(set_clock "" 7)
target_sources(pal_set_clock PRIVATE ${CMAKE_SOURCE_DIR}/pal/headless/SetClock.cpp)
target_compile_definitions(pal_set_clock PRIVATE PAL_SET_CLOCK)

function(test_module name)
  add_library(testmod_${name} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/libs/${name}.cpp)
  target_include_directories(testmod_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(testmod_${name} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${TEST_LIB_DIR}/modules)
  add_dependencies(test_libs testmod_${name})
endfunction()

test_module(Greet)
test_module(NoTable)
