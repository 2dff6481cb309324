# SPDX-License-Identifier: Apache-2.0
# korvel_help_beside(target): a copy of resources/help/ in a "help" folder beside the target's
# file in the build tree, where the help look-ups find the pages when the program or module
# runs from the build; brought up to date whenever a page changes.
file(GLOB_RECURSE KORVEL_HELP_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/help/*)

function(korvel_help_beside target)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_help.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE_DIR:${target}>/help
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/help $<TARGET_FILE_DIR:${target}>/help
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${KORVEL_HELP_FILES}
    VERBATIM)
  add_custom_target(${target}_help DEPENDS ${stamp})
  add_dependencies(${target} ${target}_help)
endfunction()
