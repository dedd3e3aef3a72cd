# Writes one man page from a program's --help with help2man (run as cmake -P at build time).
#   HELP2MAN  help2man;  PROGRAM  the built program;  NAME  the NAME line's description;
#   INCLUDE   a help2man include file of extra sections;  OUTPUT  the page;
#   COMMANDS  when true, a COMMANDS section gets the --help of every subcommand the program lists;
#   GZIP      gzip, when found: the page is also written compressed, as OUTPUT.gz.
set(_include "${OUTPUT}.h2m")
file(READ "${INCLUDE}" _text)
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE _help RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
if(COMMANDS)
  string(REGEX REPLACE ".*\nSubcommands:\n" "" _listed "${_help}")
  string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" _names "${_listed}")
  set(_commands "[COMMANDS]\n")
  foreach(_name IN LISTS _names)
    string(STRIP "${_name}" _name)
    execute_process(COMMAND "${PROGRAM}" ${_name} --help OUTPUT_VARIABLE _sub RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${_name} --help failed")
    endif()
    # Literal text for roff: backslashes escaped, no line read as a request.
    string(REPLACE "\\" "\\e" _sub "${_sub}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _sub "${_sub}")
    string(APPEND _commands ".SS ${_name}\n.nf\n${_sub}.fi\n")
  endforeach()
  # The commands come right after the options, before the include file's sections (EXIT STATUS,
  # ENVIRONMENT, ...), which help2man keeps in the order it reads them.
  string(PREPEND _text "${_commands}")
endif()
file(WRITE "${_include}" "${_text}")
# The help's first line ("lmr: talk to ...") says what the NAME line says already: help2man is
# given the help without it, through a small script that answers --help and --version.
string(FIND "${_help}" "\n" _first_end)
math(EXPR _rest_start "${_first_end} + 1")
string(SUBSTRING "${_help}" ${_rest_start} -1 _help)
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE _version RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --version failed")
endif()
get_filename_component(_program_name "${PROGRAM}" NAME)
set(_shown "${OUTPUT}.help")
set(_wrapper_dir "${OUTPUT}.bin")
file(WRITE "${_shown}" "${_help}")
file(WRITE "${_shown}.version" "${_version}")
file(MAKE_DIRECTORY "${_wrapper_dir}")
file(WRITE "${_wrapper_dir}/${_program_name}"
     "#!/bin/sh\ncase \"$1\" in\n--version) exec cat '${_shown}.version' ;;\n*) exec cat '${_shown}' ;;\nesac\n")
file(CHMOD "${_wrapper_dir}/${_program_name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND "${HELP2MAN}" --no-info "--name=${NAME}" "--include=${_include}" "--output=${OUTPUT}"
                        "${_wrapper_dir}/${_program_name}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
if(GZIP)
  execute_process(COMMAND "${GZIP}" -9nkf "${OUTPUT}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${OUTPUT}")
  endif()
endif()
