# Helpers shared by the programs' CMake files.

# 8-bit programs: narrow literals are code page 1252, sources are UTF-8.
function(kestrel_ansi target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-finput-charset=UTF-8 -fexec-charset=CP1252>)
endfunction()

# UTF-16 programs: the W functions and TCHAR as wchar_t.
function(kestrel_wide target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-finput-charset=UTF-8>)
endfunction()

# A language module: a resource-only DLL (no code, no entry point) named
# like the program with the extension ".ENU".
function(kestrel_language_module target output_name rc_file)
  add_library(${target} SHARED ${rc_file})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${output_name}
    LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=0 -Wl,--exclude-all-symbols)
  set_target_properties(${target} PROPERTIES LINK_LIBRARIES "")
  # The common library's shared resources (message-dialog captions) are included from there.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/common)
  # No import library for a module without exports.
  set_target_properties(${target} PROPERTIES IMPORT_SUFFIX ".imp.a")
endfunction()

# The toolchain links a default manifest into every program when it finds
# "default-manifest.o"; an empty object of that name found first leaves the
# program without one.
function(kestrel_without_default_manifest target)
  set(dir ${CMAKE_BINARY_DIR}/no-default-manifest)
  if(NOT EXISTS ${dir}/default-manifest.o)
    file(MAKE_DIRECTORY ${dir})
    file(WRITE ${dir}/empty.c "")
    execute_process(COMMAND ${CMAKE_C_COMPILER} -c ${dir}/empty.c -o ${dir}/default-manifest.o)
  endif()
  target_link_options(${target} PRIVATE -B${dir}/)
endfunction()

# A shipped program: the runtime's verbose terminate handler (and with it the
# symbol demangler) replaced by a quiet one; see common/quiet_terminate.cpp.
# An object of the program itself, so that the linker never looks for the
# handler in the runtime library.
function(kestrel_shipped_program target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/common/quiet_terminate.cpp)
endfunction()
