# Scroll views, notebooks, icons, iconizers and the animated icon in a panel
# for the headless runs, loaded as an unregistered module by the headless
# program, which finds it in its application directory.
test_module(TestStd)
add_custom_command(TARGET testmod_TestStd POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:testmod_TestStd> ${HEADLESS_DIR}/TestStd.so)
