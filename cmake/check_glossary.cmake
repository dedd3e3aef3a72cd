# Checks that docs/glossary.md names every public member and event of the facade LMRService and
# every value of EResult and EDeviceError, as a host meets them in the headers:
#   cmake -DROOT=<source tree> [-DGLOSSARY=<file>] -P check_glossary.cmake
# A name counts when the glossary has it in backticks ("`Init(" or "`OK`"). Fails with the names
# it lacks.
cmake_minimum_required(VERSION 3.21)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> [-DGLOSSARY=<file>] -P check_glossary.cmake")
endif()
set(_glossary "${ROOT}/docs/glossary.md")
if(GLOSSARY)
  set(_glossary "${GLOSSARY}")
endif()
file(READ "${_glossary}" _text)
file(READ "${ROOT}/include/lumera/LMRService.h" _facade)
file(READ "${ROOT}/include/lumera/Device.h" _device)

# The values of the enumeration `name` in `source`.
function(enum_values source name out)
  string(REGEX MATCH "enum class ${name}[^{]*{[^}]*}" _body "${source}")
  string(REGEX MATCHALL "\n[ \t]*[A-Za-z]+[ \t]*=" _values "${_body}")
  list(TRANSFORM _values REPLACE "[ \t\n=]" "")
  set(${out} "${_values}" PARENT_SCOPE)
endfunction()

string(REGEX MATCH "class LUMERA_API LMRService {.*" _class "${_facade}")
string(REGEX MATCHALL "static [^;(]*[ *&]([A-Za-z_]+)\\(" _members "${_class}")
list(TRANSFORM _members REPLACE "^.*[ *&]([A-Za-z_]+)\\($" "\\1")
string(REGEX MATCHALL "using [A-Za-z]+ =" _types "${_class}")
list(TRANSFORM _types REPLACE "^using ([A-Za-z]+) =$" "\\1")
enum_values("${_facade}" EResult _results)
enum_values("${_device}" EDeviceError _errors)

set(_names "")
foreach(_member IN LISTS _members)
  # An event's add_ and remove_ count through the event's own name.
  string(REGEX REPLACE "^(add|remove)_" "" _member "${_member}")
  list(APPEND _names "${_member}")
endforeach()
list(APPEND _names ${_types} ${_results} ${_errors})
list(REMOVE_DUPLICATES _names)
list(LENGTH _members _count)
if(_count LESS 40 OR NOT _results OR NOT _errors)
  message(FATAL_ERROR "check_glossary.cmake: read only ${_count} members of LMRService.h; does it still declare them as `static T Name(`?")
endif()

set(_missing "")
foreach(_name IN LISTS _names)
  string(FIND "${_text}" "`${_name}(" _call)
  string(FIND "${_text}" "`${_name}`" _word)
  if(_call LESS 0 AND _word LESS 0)
    list(APPEND _missing "${_name}")
  endif()
endforeach()
if(_missing)
  list(LENGTH _missing _n)
  string(REPLACE ";" ", " _list "${_missing}")
  message(FATAL_ERROR "${_glossary} lacks ${_n} name(s) of the facade: ${_list}")
endif()
list(LENGTH _names _n)
message(STATUS "glossary: all ${_n} names of LMRService, EResult and EDeviceError")
