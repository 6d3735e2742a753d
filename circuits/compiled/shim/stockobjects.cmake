# Turns Debian's static compiler archive (libtcc.a, built without -fPIC) into one relocatable object that the
# compiler library of ours links into a shared library:
# - the stock API functions are renamed tccstock_* (the library exports functions of the same names with our
#   interface);
# - what the archive takes from the process is redirected to the library's own definitions: the standard streams and
#   the environment, file access (include files come from the module's archive), dynamic loading (programs resolve
#   nothing of the process), page protection (the library protects its own code memory), inline assembly (refused);
# - the section copies of the relocation step are routed through the library, which learns the code layout from them.
# Called as: cmake -DAR=... -DOBJCOPY=... -DLINKER=... -DARCHIVE=... -DWORK=... -DOUTPUT=... -P stockobjects.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${AR} x ${ARCHIVE} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cannot unpack ${ARCHIVE}")
endif()
set(everywhere
  tcc_new tcc_delete tcc_set_error_func tcc_set_output_type tcc_define_symbol tcc_compile_string tcc_add_symbol
  tcc_relocate tcc_get_symbol)
set(redefine)
foreach(name ${everywhere})
  list(APPEND redefine --redefine-sym ${name}=tccstock_${name})
endforeach()
foreach(name stdout stderr environ open read close lseek dlopen dlsym dlclose)
  list(APPEND redefine --redefine-sym ${name}=tccshim_${name})
endforeach()
file(GLOB objects ${WORK}/*.o)
set(all)
foreach(object ${objects})
  get_filename_component(base ${object} NAME)
  set(extra)
  if(base STREQUAL "tccrun.o")
    set(extra --redefine-sym memcpy=tccshim_section_copy --redefine-sym memset=tccshim_section_zero
              --redefine-sym mprotect=tccshim_mprotect)
  elseif(base STREQUAL "tccgen.o")
    set(extra --redefine-sym asm_instr=tccshim_asm_instr --redefine-sym asm_global_instr=tccshim_asm_global_instr)
  endif()
  execute_process(COMMAND ${OBJCOPY} ${redefine} ${extra} ${object} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "cannot rewrite ${object}")
  endif()
  list(APPEND all ${object})
endforeach()
execute_process(COMMAND ${LINKER} -r -o ${OUTPUT} ${all} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cannot combine the compiler objects")
endif()
