# Texts the program carries byte for byte (the licence) become generated
# initializer lists, so no line-end or encoding step can change them.
function(tesmarind_embed_bytes source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  file(CONFIGURE OUTPUT ${output} CONTENT "// Generated from ${source}; do not edit.\n${bytes}\n" @ONLY)
endfunction()

tesmarind_embed_bytes(${CMAKE_CURRENT_SOURCE_DIR}/src/procs/licence_es.txt
                      ${CMAKE_CURRENT_BINARY_DIR}/generated/licence_es.inc)
