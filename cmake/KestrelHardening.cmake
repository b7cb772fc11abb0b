# How every Windows program of the build is compiled and linked beyond its
# own options: hardened, because the shipped ones run elevated and read
# outside bytes, and reproducible, so that one commit gives the same bytes in
# any folder at any time. tests/check-hardening.sh reads the result.

# Stack canaries and checked buffer calls; libssp comes in statically with
# the rest of the runtime (-static), and seeds its canary through CryptoAPI.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>)
add_compile_definitions($<$<COMPILE_LANGUAGE:C,CXX>:_FORTIFY_SOURCE=2>)
add_link_options(-fstack-protector-strong)
# Programs link statically anyway (the toolchain file); a library would
# otherwise import the protector's runtime as libssp-0.dll, which no system has.
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-static>)

# Relocatable, non-executable data, Vista as the oldest system (the floor of
# tests/imports-vista.txt). No 32-bit code registers SEH frames, so the
# image says so instead of carrying a handler table. Terminal-server
# awareness only means something for programs, not for libraries.
add_link_options(-Wl,--dynamicbase -Wl,--nxcompat
  -Wl,--major-os-version=6 -Wl,--minor-os-version=0
  -Wl,--major-subsystem-version=6 -Wl,--minor-subsystem-version=0
  $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--tsaware>)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  add_link_options(-Wl,--no-seh)
else()
  add_link_options(-Wl,--high-entropy-va)
endif()

# No build time and no build folder in any file: the linker leaves its time
# stamps at 0, and the compilers write paths relative to the tree.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>)
