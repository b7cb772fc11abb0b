# The suite's version, from VERSION at the top of the tree (the release
# bundle's name reads the same file). The version blocks of the files the
# suite adds to the four programs (the packer, the language modules) and the
# packer's manifest take it from kestrel_version.h in the build folder.
file(STRINGS ${CMAKE_SOURCE_DIR}/VERSION KESTREL_VERSION LIMIT_COUNT 1)
if(NOT KESTREL_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "VERSION: \"${KESTREL_VERSION}\" is not one to four numbers with dots")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/VERSION)
string(REPLACE "." ";" numbers "${KESTREL_VERSION}")
list(LENGTH numbers count)
while(count LESS 4)
  list(APPEND numbers 0)
  math(EXPR count "${count} + 1")
endwhile()
string(JOIN "." KESTREL_VERSION_DOTTED ${numbers})
string(JOIN "," KESTREL_VERSION_NUMBERS ${numbers})
set(KESTREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/common/base/kestrel_version.h.in ${KESTREL_GENERATED_DIR}/kestrel_version.h @ONLY)
