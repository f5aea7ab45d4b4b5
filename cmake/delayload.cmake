# Delay-loaded import libraries. A program that users run from their Downloads
# folder must not pick up a planted DLL from its own folder; static imports of
# DLLs that are not KnownDLLs would be resolved (application folder first)
# before main() can restrict the search. So those DLLs are delay-loaded, and
# main() calls SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) before
# anything touches them. The delay libraries are made from MinGW's own import
# libraries, so no export list is kept in the repo.
function(tesmarind_delay_library out_var dll)
  set(implib /usr/x86_64-w64-mingw32/lib/lib${dll}.a)
  set(def ${CMAKE_BINARY_DIR}/delayload/${dll}.def)
  set(lib ${CMAKE_BINARY_DIR}/delayload/lib${dll}_delay.a)
  add_custom_command(
    OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delayload
    COMMAND sh -c "{ echo 'LIBRARY ${dll}.dll'; echo EXPORTS; x86_64-w64-mingw32-nm -g --defined-only '${implib}' | sed -n 's/^.* [TI] __imp_//p' | sort -u; } > '${def}'"
    COMMAND x86_64-w64-mingw32-dlltool --input-def ${def} --output-delaylib ${lib} --dllname ${dll}.dll
    DEPENDS ${implib}
    VERBATIM)
  add_custom_target(delay_${dll} DEPENDS ${lib})
  set(${out_var} ${lib} PARENT_SCOPE)
endfunction()
