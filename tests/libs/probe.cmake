# The test probe module, loaded by the program as an unregistered module. It
# is also put into the headless application directory, where the program
# looks for such libraries first.
add_library(testmod_Probe SHARED ${CMAKE_CURRENT_SOURCE_DIR}/libs/Probe.cpp)
target_include_directories(testmod_Probe PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(testmod_Probe PROPERTIES OUTPUT_NAME Probe PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${TEST_LIB_DIR}/modules)
add_custom_command(TARGET testmod_Probe POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:testmod_Probe> ${HEADLESS_DIR}/Probe.so)
add_dependencies(test_libs testmod_Probe)
