# SPDX-License-Identifier: Apache-2.0
# korvel_embed_resources(target OUTPUT file.cpp HEADER h NAMESPACE ns ENTRIES id type file [...]):
# a source file holding the files' bytes as the table kEmbeddedResources of EmbeddedResource
# rows (id, type, data, size), which the header declares, compiled into the target. It is written when CMake configures; a changed file configures again.
function(korvel_embed_resources target)
  cmake_parse_arguments(ARG "" "OUTPUT;HEADER;NAMESPACE" "ENTRIES" ${ARGN})
  set(body "// Made by korvel_embed_resources (cmake/KorvelResources.cmake); do not edit.\n")
  string(APPEND body "#include \"${ARG_HEADER}\"\n\nnamespace ${ARG_NAMESPACE} {\nnamespace {\n")
  set(rows "")
  set(index 0)
  list(LENGTH ARG_ENTRIES count)
  while(index LESS count)
    list(GET ARG_ENTRIES ${index} id)
    math(EXPR next "${index} + 1")
    list(GET ARG_ENTRIES ${next} type)
    math(EXPR next "${index} + 2")
    list(GET ARG_ENTRIES ${next} file)
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const std::uint8_t kData${id}[] = {${bytes}};\n")
    string(APPEND rows "    {${id}, \"${type}\", kData${id}, ${size}},\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    math(EXPR index "${index} + 3")
  endwhile()
  string(APPEND body "}  // namespace\n\n"
                     "const EmbeddedResource kEmbeddedResources[] = {\n${rows}};\n"
                     "const std::size_t kEmbeddedResourceCount = sizeof kEmbeddedResources / sizeof kEmbeddedResources[0];\n\n"
                     "}  // namespace ${ARG_NAMESPACE}\n")
  file(CONFIGURE OUTPUT ${ARG_OUTPUT} CONTENT "${body}" @ONLY)
  target_sources(${target} PRIVATE ${ARG_OUTPUT})
endfunction()
