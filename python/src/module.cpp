// lumera._lumera: the compiled half of the Python package. The Python half (lumera/*.py) gives
// the package its shape; this one reaches the Instrument and the readers.
#include <pybind11/pybind11.h>

#include "bindings.h"

PYBIND11_MODULE(_lumera, m) {
    m.doc() = "The Instrument and the file readers, as the Python package lumera uses them.";
    Corvane::Lumera::Python::BindInstrument(m);
    Corvane::Lumera::Python::BindFiles(m);
    Corvane::Lumera::Python::BindArchive(m);
}
