// The two halves of the compiled module.
#pragma once

#include <pybind11/pybind11.h>

namespace Corvane::Lumera::Python {

// Instruments: open and close, status, trace, jobs as blocking calls, recorder test and erase.
void BindInstrument(pybind11::module_& m);
// read(path): any file the library writes or reads, as a dict of its contents.
void BindFiles(pybind11::module_& m);
// Archive(location): the plant archive.
void BindArchive(pybind11::module_& m);

}  // namespace Corvane::Lumera::Python
