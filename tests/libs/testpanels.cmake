# Panels in a viewer for the headless runs, loaded as an unregistered module by
# the headless program, which finds it in its application directory.
test_module(TestPanels)
add_custom_command(TARGET testmod_TestPanels POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:testmod_TestPanels> ${HEADLESS_DIR}/TestPanels.so)
