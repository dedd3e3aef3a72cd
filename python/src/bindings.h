// The two halves of the compiled module.
#pragma once

#include <pybind11/pybind11.h>

namespace Corvane::Lumera::Python {

// The facade: lifecycle, device state, blocking jobs, recorder test and erase.
void BindService(pybind11::module_& m);
// read(path): any file the library writes or reads, as a dict of its contents.
void BindFiles(pybind11::module_& m);
// Archive(location): the plant archive.
void BindArchive(pybind11::module_& m);

}  // namespace Corvane::Lumera::Python
