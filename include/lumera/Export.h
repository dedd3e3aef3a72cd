/// @file
/// LUMERA_API, the mark of what the shared libraries export.
#pragma once

/// Marks a declaration that the shared libraries export. The libraries are built with hidden
/// visibility, so what carries this mark is the whole of what a host can link to.
///
/// On Windows the libraries' own build (LUMERA_BUILDING) marks it __declspec(dllexport), which
/// makes the export table of each DLL; a host sees it empty and reaches the functions through the
/// import library (a MinGW host's linker also imports the data: vtables, type information).
#if defined(_WIN32) && defined(LUMERA_BUILDING)
#define LUMERA_API __declspec(dllexport)
#elif defined(_WIN32)
#define LUMERA_API
#elif defined(__GNUC__) || defined(__clang__)
#define LUMERA_API __attribute__((visibility("default")))
#else
#define LUMERA_API
#endif
