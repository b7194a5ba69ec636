# A small X client for the window test: waits for a window by title, prints
# its size and asks it to close, as a window manager's close button does.
find_package(X11)
if(X11_FOUND)
  add_executable(xwindow_probe ${CMAKE_CURRENT_SOURCE_DIR}/libs/xwindow_probe.cpp)
  target_link_libraries(xwindow_probe PRIVATE ${X11_LIBRARIES})
  target_include_directories(xwindow_probe PRIVATE ${X11_INCLUDE_DIR})
  set_target_properties(xwindow_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_LIB_DIR})
  add_dependencies(test_libs xwindow_probe)
endif()
