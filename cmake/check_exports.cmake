# Checks that a shared library exports its public API and nothing else.
#
#   cmake -DNM=<nm> -DLIBRARY=<file.so> -DKIND=facade|files -P check_exports.cmake
#   cmake -DOBJDUMP=<objdump> -DCXXFILT=<c++filt> -DLIBRARY=<file.dll> -DKIND=... -P ...
#
# Reads `nm -D --defined-only --demangle`. Every defined dynamic symbol must match one of the
# expressions of its KIND below (against the demangled name), and each required name must be
# among them, so a library that exports nothing (a lost LUMERA_API) fails too. Fails with one
# line per symbol that should not be there and per one that is missing.
cmake_minimum_required(VERSION 3.20)

if((NOT NM AND NOT OBJDUMP) OR NOT LIBRARY OR NOT KIND)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DLIBRARY=<lib> -DKIND=facade|files|archive -P check_exports.cmake")
endif()

# What the public headers declare LUMERA_API, with the type information of its classes.
set(_ns "^((typeinfo|typeinfo name|vtable) for )?Corvane::Lumera::")
if(KIND STREQUAL "facade")
  # include/lumera/{LMRService,Instrument,Result,DateTime,Handler,LmrIdent,UploadDate,Version}.h and the C
  # interface of lumera.h.
  set(ALLOW "${_ns}Service::LMRService[:( ]" "${_ns}Service::ToString\\(" "${_ns}DateTime[:( ]"
            "${_ns}Handler" "${_ns}Entity::LmrIdent" "^lumera_[a-z_]+$"
            "${_ns}Service::(UploadDateStorable|UploadDateRange|UploadDateRefusal)\\("
            "${_ns}LibraryVersion\\(" "${_ns}Instrument[:( ]" "${_ns}(ResultName|ResultText)\\(")
  set(REQUIRE "Corvane::Lumera::Service::LMRService::Init" "Corvane::Lumera::Service::ToString"
              "Corvane::Lumera::DateTime::" "lumera_init")
elseif(KIND STREQUAL "files")
  # include/lumera/files/*.h: the readers, their types' members and the sample-route builder,
  # the file work over them; the readers of the C interface (lumera.h).
  set(ALLOW "${_ns}(FileKindName|DetectFileKind|ReadFileOfKind|ReadAnyFile|FileText)\\("
            "${_ns}(ParseDsf|ReadDsf|DsfKindTag|DsfVariableName)\\("
            "${_ns}(ParseOdm|ReadOdm|ParseRouteFile|ReadRouteFile|ParseRouteUpload)\\("
            "${_ns}(ReadRouteUpload|RouteFileBytes|SampleRoute)\\("
            "${_ns}(DsfSpectrum|DsfWaveform|DsfOrbit|DsfCurve|DsfTrend|DsfVector)::"
            "${_ns}(FileDate|RouteTables)::"
            # The file work: output files, SHA-256, text, JSON, summaries, exports, the manifest
            # and its check.
            "${_ns}(OutputFile|OutputFolder|Sha256|JsonValue|UploadManifest)[:( ]"
            "${_ns}(WriteWholeFile|Sha256OfFile|DisplayText|DisplayLines|PrintableAscii)\\("
            "${_ns}(Utf8Length|Utf8CodePoint|IsHiddenFormatting|JsonString)\\("
            "${_ns}(Summarize|SummarizeError|SummaryText|FloatText|DoubleText|IntText)\\("
            "${_ns}(InstrumentTimeIso|CsvField|ExportCsv|ExportUff|ExportWav|ExportFile)\\("
            "${_ns}(ExportPath|FormatEnding|IsBinaryFormat|ExportFolder|MatchTableIndices)\\("
            "${_ns}(RouteFileBeside|ListUploadFolder|ListFolderTree|UploadOrderLess|UtcNow|ManifestText)\\("
            "${_ns}(ParseManifest|WriteUploadManifest|ListWrittenFiles|RemoveUploadManifest|VerifyPaths|ExportToFile|ExportFormatName)\\("
            "${_ns}(ExportFormatNamed|ExportListeningWav)\\("
            "^lumera_(read|file_free|file_kind_name|export|verify)$")
  set(REQUIRE "Corvane::Lumera::ReadAnyFile" "Corvane::Lumera::SampleRoute" "lumera_read"
              "Corvane::Lumera::OutputFile::Create" "Corvane::Lumera::VerifyPaths"
              "Corvane::Lumera::ExportFile")
elseif(KIND STREQUAL "archive")
  # include/lumera/archive/*.h: the Archive class, its error and the names of its enums.
  set(ALLOW "${_ns}Archive[:( ]" "${_ns}ArchiveError[:( ]?" "${_ns}(ImportOutcomeName|SeverityName)\\(")
  set(REQUIRE "Corvane::Lumera::Archive::Import" "Corvane::Lumera::ArchiveError::ArchiveError")
else()
  message(FATAL_ERROR "KIND is facade, files or archive, not ${KIND}")
endif()

if(OBJDUMP)
  # A Windows DLL: the names of its export table, from `objdump -p` through c++filt, as lines
  # of the form nm gives ("0 T <name>").
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} COMMAND ${CXXFILT}
    OUTPUT_VARIABLE _dump ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${_err}")
  endif()
  string(FIND "${_dump}" "[Ordinal/Name Pointer] Table" _at)
  set(_out "")
  if(_at GREATER_EQUAL 0)
    string(SUBSTRING "${_dump}" ${_at} -1 _table)
    string(FIND "${_table}" "\n\n" _end)
    string(SUBSTRING "${_table}" 0 ${_end} _table)
    string(REPLACE ";" "\\;" _table "${_table}")
    string(REPLACE "\n" ";" _rows "${_table}")
    foreach(_row IN LISTS _rows)
      if(_row MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
        string(APPEND _out "0 T ${CMAKE_MATCH_1}\n")
      endif()
    endforeach()
  endif()
else()
  execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${_err}")
  endif()
endif()

string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_errors "")
set(_names "")
foreach(_line IN LISTS _lines)
  # "<address> <type> <name>"; absolute symbols (the version nodes) have type A.
  if(NOT _line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    continue()
  endif()
  set(_type "${CMAKE_MATCH_1}")
  set(_name "${CMAKE_MATCH_2}")
  # Functions returning std::string carry the tag of its ABI in their name; the lists omit it.
  string(REPLACE "[abi:cxx11]" "" _name "${_name}")
  if(_type STREQUAL "A")
    continue()
  endif()
  list(APPEND _names "${_name}")
  set(_allowed FALSE)
  foreach(_pattern IN LISTS ALLOW)
    if(_name MATCHES "${_pattern}")
      set(_allowed TRUE)
      break()
    endif()
  endforeach()
  if(NOT _allowed)
    string(APPEND _errors "${LIBRARY}: exports ${_name}, which is no public API\n")
  endif()
endforeach()

foreach(_symbol IN LISTS REQUIRE)
  set(_found FALSE)
  foreach(_name IN LISTS _names)
    string(FIND "${_name}" "${_symbol}" _at)
    if(_at EQUAL 0)
      set(_found TRUE)
      break()
    endif()
  endforeach()
  if(NOT _found)
    string(APPEND _errors "${LIBRARY}: does not export ${_symbol}\n")
  endif()
endforeach()

if(_errors)
  message("${_errors}")
  message(FATAL_ERROR "${LIBRARY}: its exports are not the public API")
endif()
list(LENGTH _names _count)
message(STATUS "${LIBRARY}: ${_count} exported symbols, all public API")
