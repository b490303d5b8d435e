# The scripts of make bench, make screenshots and make soak with the real
# program and emulator (Xvfb and xdotool from the bootstrap).
if(TARGET adapter-emulator AND TARGET ostan)
  add_test(NAME SessionScripts.home
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/SessionScriptsTest.sh ${CMAKE_BINARY_DIR})
  # Xvfb -displayfd takes the lowest free display: the run script test
  # checks that its own display is gone.
  set_tests_properties(SessionScripts.home PROPERTIES LABELS integration TIMEOUT 300 RESOURCE_LOCK xvfb-displayfd)
endif()
