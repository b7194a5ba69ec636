# The test-only gadgets, loaded as an unregistered module by the tests and by
# the headless program, which finds it in its application directory.
test_module(TestGadgets)
add_custom_command(TARGET testmod_TestGadgets POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:testmod_TestGadgets> ${HEADLESS_DIR}/TestGadgets.so)
