// lumera.Archive for Python: the plant archive's calls, each with the GIL released while the
// database works; lumera/_archive.py gives them their Python shape.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "bindings.h"
#include "lumera/archive/archive.h"

namespace py = pybind11;

namespace Corvane::Lumera::Python {
namespace {

// Builds Python objects, so it needs the GIL: import_upload calls it only after the block that
// released the GIL has closed.
py::dict ReportDict(const ImportReport& r) {
    py::dict d;
    d["path"] = r.path;
    d["outcome"] = ImportOutcomeName(r.outcome);
    d["reason"] = r.reason;
    d["upload"] = r.uploadId;
    d["files"] = r.files;
    d["measurements"] = r.measurements;
    d["duplicates"] = r.duplicates;
    d["new_points"] = r.newPoints;
    return d;
}

py::dict LimitDict(const ArchiveLimit& l) {
    py::dict d;
    d["id"] = l.id;
    d["point"] = l.point;
    d["quantity"] = l.quantity;
    // The inverse of Unit: a unit that is neither All nor Hz goes out as "order", so a new
    // BandUnit value needs a branch both here and there.
    d["band"] = l.unit == BandUnit::All ? "overall" : l.unit == BandUnit::Hz ? "hz" : "order";
    d["low"] = l.low;
    d["high"] = l.high;
    d["alert"] = l.alert;
    d["danger"] = l.danger;
    d["from_baseline"] = l.fromBaseline;
    return d;
}

// Both limit setters call this before they release the GIL and reach the archive, so an unknown
// band raises ValueError and no limit call is made. An empty string counts as "overall", while
// LimitDict always spells the word out.
BandUnit Unit(const std::string& band) {
    if (band == "overall" || band.empty()) return BandUnit::All;
    if (band == "hz") return BandUnit::Hz;
    if (band == "order") return BandUnit::Order;
    throw py::value_error("band is 'overall', 'hz' or 'order', not '" + band + "'");
}

}  // namespace

void BindArchive(py::module_& m) {
    // Static because the translator below takes no captures, and because it has to outlive this
    // function: the translator runs whenever a later call throws. Python code can catch it as
    // lumera's ArchiveError or as a plain RuntimeError.
    static py::exception<ArchiveError> error(m, "ArchiveError", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // Rethrowing is how the type is tested. Anything other than an ArchiveError leaves
            // this function again, and pybind11 then offers it to the next registered translator.
            if (p) std::rethrow_exception(p);
        } catch (const ArchiveError& e) {
            error(e.what());
        }
    });

    py::class_<Archive>(m, "Archive")
        .def(py::init([](const std::string& location) {
                 // Covers the constructor call only. The guard is destroyed as the lambda returns,
                 // so the GIL is held again when pybind11 takes over the unique_ptr, and also when
                 // the constructor throws.
                 py::gil_scoped_release release;
                 return std::make_unique<Archive>(location);
             }),
             py::arg("location"))
        .def_property_readonly("location", &Archive::Location)
        .def("import_upload",
             [](Archive& a, const std::string& path, bool force, py::object progress) {
                 ImportOptions options;
                 options.force = force;
                 // With None, options.progress keeps its default and no Python callable is
                 // involved in the import.
                 if (!progress.is_none()) {
                     // Captured by value, so the callback holds its own reference to the Python
                     // callable for as long as the options live.
                     options.progress = [progress](const ImportProgress& p) {
                         // Import runs with the GIL released, so the callback must take it back
                         // before it touches Python, and gives it up again on return. A
                         // long-running progress function therefore holds up the import.
                         py::gil_scoped_acquire gil;
                         progress(p.done, p.total, p.file);
                     };
                 }
                 // Declared outside the block so that the report outlives the released section.
                 // The other calls that return data follow the same pattern: plain C++ values are
                 // filled without the GIL, and Python objects are made after the block has closed.
                 ImportReport r;
                 {
                     py::gil_scoped_release release;
                     r = a.Import(path, options);
                 }
                 return ReportDict(r);
             },
             py::arg("path"), py::arg("force") = false, py::arg("progress") = py::none())
        .def("points",
             [](Archive& a) {
                 std::vector<ArchivePoint> points;
                 {
                     py::gil_scoped_release release;
                     points = a.Points();
                 }
                 py::list out;
                 for (const ArchivePoint& p : points) {
                     py::dict d;
                     d["name"] = p.name;
                     d["machine"] = p.machine;
                     d["number"] = p.number;
                     d["direction"] = p.direction;
                     // An empty route key becomes None. Both branches are wrapped as py::object
                     // because the conditional operator needs one common type.
                     d["route_key"] = p.routeKey.empty() ? py::object(py::none()) : py::object(py::str(p.routeKey));
                     d["measurements"] = p.measurements;
                     out.append(d);
                 }
                 return out;
             })
        .def("trend",
             [](Archive& a, const std::string& point, const std::string& quantity) {
                 std::vector<TrendSample> trend;
                 {
                     py::gil_scoped_release release;
                     trend = a.Trend(point, quantity);
                 }
                 // Three parallel arrays instead of a list of tuples: entry i of dates, values and
                 // ids belongs to the same sample, in the order the archive gave. An empty trend
                 // yields three arrays of length zero.
                 py::array_t<int64_t> dates(static_cast<py::ssize_t>(trend.size()));
                 py::array_t<double> values(static_cast<py::ssize_t>(trend.size()));
                 py::array_t<int64_t> ids(static_cast<py::ssize_t>(trend.size()));
                 for (std::size_t i = 0; i < trend.size(); ++i) {
                     dates.mutable_data()[i] = trend[i].date;
                     values.mutable_data()[i] = trend[i].value;
                     ids.mutable_data()[i] = trend[i].measurementId;
                 }
                 return py::make_tuple(dates, values, ids);
             },
             py::arg("point"), py::arg("quantity") = "")
        .def("set_limit",
             [](Archive& a, const std::string& point, const std::string& quantity, double alert, double danger,
                const std::string& band, double low, double high) {
                 ArchiveLimit l;
                 l.point = point;
                 l.quantity = quantity;
                 l.alert = alert;
                 l.danger = danger;
                 l.unit = Unit(band);
                 l.low = low;
                 l.high = high;
                 {
                     py::gil_scoped_release release;
                     // The result replaces the request, so the dict shows the limit as the archive
                     // returned it, including the id and from_baseline fields that were not filled
                     // in here.
                     l = a.SetLimit(l);
                 }
                 return LimitDict(l);
             },
             py::arg("point"), py::arg("quantity"), py::arg("alert"), py::arg("danger"), py::arg("band") = "overall",
             py::arg("low") = 0.0, py::arg("high") = 0.0)
        .def("set_limit_from_baseline",
             [](Archive& a, const std::string& point, const std::string& quantity, const std::string& band,
                double low, double high) {
                 const BandUnit unit = Unit(band);
                 ArchiveLimit l;
                 {
                     py::gil_scoped_release release;
                     l = a.SetLimitFromBaseline(point, quantity, unit, low, high);
                 }
                 return LimitDict(l);
             },
             py::arg("point"), py::arg("quantity") = "", py::arg("band") = "overall", py::arg("low") = 0.0,
             py::arg("high") = 0.0)
        .def("limits",
             [](Archive& a, const std::string& point) {
                 std::vector<ArchiveLimit> limits;
                 {
                     py::gil_scoped_release release;
                     limits = a.Limits(point);
                 }
                 py::list out;
                 for (const ArchiveLimit& l : limits) out.append(LimitDict(l));
                 return out;
             },
             py::arg("point") = "")
        .def("set_baseline",
             [](Archive& a, const std::string& point, int64_t measurement) {
                 // Nothing is returned, so the guard can span the whole body. The string arguments
                 // are C++ strings already converted by pybind11 and can be read without the GIL;
                 // rename_point relies on the same.
                 py::gil_scoped_release release;
                 a.SetBaseline(point, measurement);
             },
             py::arg("point"), py::arg("measurement"))
        .def("rename_point",
             [](Archive& a, const std::string& point, const std::string& name) {
                 py::gil_scoped_release release;
                 a.RenamePoint(point, name);
             },
             py::arg("point"), py::arg("name"))
        .def("exceptions", [](Archive& a) {
            std::vector<ArchiveException> list;
            {
                py::gil_scoped_release release;
                list = a.Exceptions();
            }
            py::list out;
            for (const ArchiveException& e : list) {
                py::dict d = LimitDict(e.limit);
                // LimitDict names the limit's own key "id". In an exception's dict it is moved to
                // "limit", so that it can't be taken for the id of the exception or of the
                // measurement, which has its own key.
                d["limit"] = d["id"];
                d.attr("pop")("id");
                d["severity"] = SeverityName(e.severity);
                d["machine"] = e.machine;
                d["value"] = e.value;
                d["date"] = e.date;
                d["measurement"] = e.measurementId;
                out.append(d);
            }
            return out;
        });
}

}  // namespace Corvane::Lumera::Python
