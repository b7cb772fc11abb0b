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
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/common/base ${CMAKE_SOURCE_DIR}/common/windows)
  # No import library for a module without exports.
  set_target_properties(${target} PROPERTIES IMPORT_SUFFIX ".imp.a")
endfunction()

# A resource file that includes common/base/suite_version_block.rc: the suite's
# version header is found, and the file is compiled again when it or any of
# the further files it includes (a ;-list) changes.
function(kestrel_version_block target rc_file includes)
  target_include_directories(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${KESTREL_GENERATED_DIR}> $<$<COMPILE_LANGUAGE:RC>:${CMAKE_SOURCE_DIR}/common/base>)
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS
    "${includes};${KESTREL_GENERATED_DIR}/kestrel_version.h;${CMAKE_SOURCE_DIR}/common/base/suite_version_block.rc")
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
# symbol demangler) replaced by a quiet one, and its throw helpers by light
# ones; see common/base/quiet_terminate.cpp and common/base/light_throw_helpers.cpp.
# Objects of the program itself, so that the linker never looks for them in
# the runtime library.
function(kestrel_shipped_program target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/common/base/quiet_terminate.cpp
                                   ${CMAKE_SOURCE_DIR}/common/base/light_throw_helpers.cpp)
endfunction()

# An import library that delay-loads a system library: its functions are
# bound on first call, and the hook of common/base/system_libraries.cpp loads the
# library by its full path in the system folder, so a file of that name
# beside the program is never used. Made from the toolchain's own import
# library (its export list) with dlltool; the target is named kestrel_delay_<name>.
function(kestrel_delay_import_library name dll)
  set(target kestrel_delay_${name})
  if(TARGET ${target})
    return()
  endif()
  string(REGEX REPLACE "-gcc(-posix)?$" "" prefix "${CMAKE_C_COMPILER}")
  find_program(KESTREL_DLLTOOL NAMES ${prefix}-dlltool REQUIRED)
  find_program(KESTREL_NM NAMES ${prefix}-nm REQUIRED)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${name}.a
                  OUTPUT_VARIABLE import OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${KESTREL_NM} ${import} OUTPUT_VARIABLE symbols)
  string(REGEX MATCHALL "[0-9a-f]+ T [^\n]+" exports "${symbols}")
  set(def "LIBRARY ${dll}\nEXPORTS\n")
  foreach(line IN LISTS exports)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" symbol "${line}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" symbol "${symbol}")
    endif()
    string(APPEND def "${symbol}\n")
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/delay-imports)
  file(WRITE ${dir}/${name}.def "${def}")
  set(library ${dir}/lib${name}_delay.a)
  add_custom_command(OUTPUT ${library}
    COMMAND ${KESTREL_DLLTOOL} --kill-at -d ${dir}/${name}.def -y ${library}
    DEPENDS ${dir}/${name}.def VERBATIM)
  add_custom_target(${target}_library DEPENDS ${library})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_library)
  target_link_libraries(${target} INTERFACE ${library})
endfunction()
