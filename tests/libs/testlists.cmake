# List views in a panel for the headless runs, loaded as an unregistered module by
# the headless program, which finds it in its application directory.
test_module(TestLists)
add_custom_command(TARGET testmod_TestLists POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:testmod_TestLists> ${HEADLESS_DIR}/TestLists.so)
