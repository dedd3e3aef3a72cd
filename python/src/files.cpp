// read(path), export and verify for Python: the library's readers and file work, with each file's contents as a dict of plain
// values and numpy arrays (lumera/_files.py turns it into the object the package gives back).
// Tables of records (an ODS test's measurements, a route's tables) go out as named columns, one
// numpy array per field, which the Python half joins into one record array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "bindings.h"
#include "lumera/files/any_file_reader.h"
#include "lumera/files/export_folder.h"
#include "lumera/files/export_formats.h"
#include "lumera/files/upload_verify.h"

namespace py = pybind11;

namespace Corvane::Lumera::Python {
namespace {

// A float array with `n` elements from f(i).
template <class F>
py::array_t<float> FloatArray(std::size_t n, F f) {
    // The array starts out uninitialised, and the loop writes every element exactly once. The GIL
    // must be held, as for all the helpers here that create arrays or dicts.
    py::array_t<float> a(static_cast<py::ssize_t>(n));
    float* out = a.mutable_data();
    for (std::size_t i = 0; i < n; ++i) out[i] = f(i);
    return a;
}
py::array_t<float> FloatArray(const std::vector<float>& v) {
    return FloatArray(v.size(), [&](std::size_t i) { return v[i]; });
}

// A plain tuple in the order year to second, not a datetime, so the fields pass through unchecked,
// even when they form no valid calendar date.
py::tuple DateFields(const FileDate& d) {
    return py::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

// One column of a table: field(row) of every row, as a numpy array.
template <class T, class Row, class Field>
py::array_t<T> Column(const std::vector<Row>& rows, Field field) {
    // T is the numpy element type and is named by the caller; the field's value is converted to it
    // on assignment. Columns made from the same rows have equal length and order, which is what
    // allows them to be joined into records.
    py::array_t<T> a(static_cast<py::ssize_t>(rows.size()));
    T* out = a.mutable_data();
    for (std::size_t i = 0; i < rows.size(); ++i) out[i] = field(rows[i]);
    return a;
}

// The raw bytes of every record of a table: a uint8 array of one row per record.
template <class Row>
py::array_t<uint8_t> RawColumn(const std::vector<Row>& rows) {
    // The record size comes from the type of Row::raw, not from a row, so an empty table still
    // gives an array of shape (0, kSize) with the right width. Rows lie one after another: with a
    // size of 4, record 2 would start at byte 8.
    constexpr std::size_t kSize = std::tuple_size_v<decltype(Row::raw)>;
    py::array_t<uint8_t> a(
        {static_cast<py::ssize_t>(rows.size()), static_cast<py::ssize_t>(kSize)});
    uint8_t* out = a.mutable_data();
    for (std::size_t i = 0; i < rows.size(); ++i)
        std::memcpy(out + i * kSize, rows[i].raw.data(), kSize);
    return a;
}

// A table of records with only their bytes.
template <class Row>
py::dict RawTable(const std::vector<Row>& rows) {
    py::dict t;
    t["raw"] = RawColumn(rows);
    return t;
}

// The decoded columns stand beside the raw bytes, row for row, so a field with no column of its
// own can still be read from "raw". Used for route files and uploads alike.
py::dict AnalysisTable(const std::vector<AnalysisRecord>& rows) {
    py::dict t;
    t["raw"] = RawColumn(rows);
    t["kind"] = Column<int16_t>(rows, [](const AnalysisRecord& a) { return a.kind; });
    t["count"] = Column<uint16_t>(rows, [](const AnalysisRecord& a) { return a.count; });
    t["date"] = Column<uint32_t>(rows, [](const AnalysisRecord& a) { return a.date; });
    t["float_value"] = Column<float>(rows, [](const AnalysisRecord& a) { return a.floatValue; });
    return t;
}

// A zero char means no direction and becomes an empty string; without the test it would reach
// Python as a one-character string holding NUL.
std::string Direction(char d) { return d == 0 ? std::string() : std::string(1, d); }

// Writes the point into the measurement's own dict, hence the prefixed keys. PointDict makes a
// separate dict with short keys for trends, which can list several points.
void Point(py::dict& d, const DsfPoint& p) {
    d["point"] = p.name;
    d["point_number"] = p.number;
    d["direction"] = Direction(p.direction);
}

py::dict PointDict(const DsfPoint& p) {
    py::dict d;
    d["name"] = p.name;
    d["number"] = p.number;
    d["direction"] = Direction(p.direction);
    return d;
}

// One of the overloads that Contents(DsfData) picks through std::visit, each adding its keys to a
// dict that already has kind, index and date. A new type in that variant needs its own overload,
// or the visit doesn't compile. "x" is computed per line by Frequency(i) and so has the same
// length as "values".
void Content(py::dict& d, const DsfSpectrum& s) {
    d["variable"] = DsfVariableName(s.variable);
    d["span"] = s.span;
    d["factor_c"] = s.factorC;
    d["speed"] = s.speed;
    Point(d, s.point);
    d["x"] = FloatArray(s.values.size(), [&](std::size_t i) { return s.Frequency(i); });
    d["values"] = FloatArray(s.values);
}

void Content(py::dict& d, const DsfWaveform& w) {
    d["variable"] = DsfVariableName(w.variable);
    d["sample_rate"] = w.sampleRate;
    d["speed"] = w.speed;
    Point(d, w.point);
    d["x"] = FloatArray(w.values.size(), [&](std::size_t i) { return w.Time(i); });
    d["values"] = FloatArray(w.values);
}

void Content(py::dict& d, const DsfOrbit& o) {
    d["variable"] = DsfVariableName(o.variable);
    d["sample_rate"] = o.sampleRate;
    d["sync_sampling"] = o.syncSampling;
    d["speed"] = o.speed;
    d["point"] = o.sensors.name;
    d["point_number"] = o.sensors.number;
    py::list names, values;
    for (std::size_t i = 0; i < 3; ++i) {
        names.append(o.sensors.sensorNames[i]);
        values.append(o.sensors.sensorValues[i]);
    }
    d["sensor_names"] = names;
    d["sensor_values"] = values;
    // The two channels may differ in length, and the time axis follows the longer one. With 5 and
    // 3 samples, "x" has 5 entries and the channels keep 5 and 3, so a reader must cut "x" to the
    // channel it plots.
    const std::size_t n = std::max(o.channel1.size(), o.channel2.size());
    d["x"] = FloatArray(n, [&](std::size_t i) { return o.Time(i); });
    d["channels"] = py::make_tuple(FloatArray(o.channel1), FloatArray(o.channel2));
    d["trigger_times"] = FloatArray(o.triggerTimes);
}

void Content(py::dict& d, const DsfTrend& t) {
    py::list points, curves;
    for (const auto& p : t.points) points.append(PointDict(p));
    // Each curve carries its own "x", as interval and length belong to the curve. The name is
    // asked of the trend by index, not read from the curve.
    for (std::size_t c = 0; c < t.curves.size(); ++c) {
        const DsfCurve& curve = t.curves[c];
        py::dict cd;
        cd["name"] = t.CurveName(c);
        cd["point"] = curve.point;
        cd["variable"] = DsfVariableName(curve.variable);
        cd["interval"] = curve.interval;
        cd["x"] = FloatArray(curve.values.size(), [&](std::size_t r) { return curve.Time(r); });
        cd["values"] = FloatArray(curve.values);
        curves.append(cd);
    }
    d["points"] = points;
    d["curves"] = curves;
}

void Content(py::dict& d, const DsfVector& v) {
    d["variable"] = DsfVariableName(v.variable);
    d["interval"] = v.interval;
    d["flag"] = v.flag;
    Point(d, v.point);
    const std::size_t n = v.samples.size();
    d["x"] = FloatArray(n, [&](std::size_t r) { return v.Time(r); });
    py::array_t<bool> valid(static_cast<py::ssize_t>(n));
    // One row of three values per sample, filled through a flat pointer: sample 2 goes to elements
    // 6, 7 and 8. Samples that aren't valid keep their row, so "x", "valid" and "values" stay
    // aligned; the reader has to apply the mask.
    py::array_t<float> values({static_cast<py::ssize_t>(n), py::ssize_t{3}});
    bool* ok = valid.mutable_data();
    float* out = values.mutable_data();
    for (std::size_t r = 0; r < n; ++r) {
        ok[r] = v.samples[r].valid;
        out[3 * r] = v.samples[r].value1;
        out[3 * r + 1] = v.samples[r].value2;
        out[3 * r + 2] = v.samples[r].value3;
    }
    d["valid"] = valid;
    d["values"] = values;
}

py::dict Contents(const DsfData& f) {
    py::dict d;
    d["kind"] = DsfKindTag(f.kind);
    d["index"] = f.index;
    d["date"] = DateFields(f.date);
    // The visit chooses the Content overload by the type actually held in the variant, not by
    // f.kind, which is only passed on as a tag.
    std::visit([&](const auto& content) { Content(d, content); }, f.content);
    return d;
}

py::dict Contents(const OdmData& f) {
    py::dict d;
    d["kind"] = "ODM";
    d["title"] = f.title;
    d["date"] = DateFields(f.date);
    d["speed"] = f.speed;
    d["trailer"] = f.trailer;
    py::dict m;
    m["number"] = Column<int32_t>(f.measurements, [](const OdmMeasurement& r) { return r.number; });
    m["code"] = Column<uint8_t>(f.measurements, [](const OdmMeasurement& r) { return r.code; });
    m["value1"] = Column<float>(f.measurements, [](const OdmMeasurement& r) { return r.value1; });
    m["value2"] = Column<float>(f.measurements, [](const OdmMeasurement& r) { return r.value2; });
    d["measurements"] = m;
    return d;
}

// Shared by route files and uploads, so both give these three tables the same keys. Points get a
// date column in addition to their raw bytes.
void Tables(py::dict& d, const RouteTables& t) {
    d["routes"] = RawTable(t.routes);
    d["machines"] = RawTable(t.machines);
    py::dict points = RawTable(t.points);
    points["date"] = Column<uint32_t>(t.points, [](const PointRecord& p) { return p.date; });
    d["points"] = points;
}

py::dict Contents(const RouteFileData& f) {
    py::dict d;
    d["kind"] = "LRF";
    Tables(d, f.tables);
    d["analyses"] = AnalysisTable(f.analyses);
    d["trailing_bytes"] = f.trailingBytes;
    return d;
}

py::dict Contents(const RouteUploadData& f) {
    py::dict d;
    d["kind"] = "LRM";
    Tables(d, f.tables);
    // An upload keeps each record together with its values. They are split here: the records are
    // copied into one vector, as AnalysisTable expects, and the values go into a list of arrays,
    // since their lengths can differ. Entry i of "values" belongs to row i of "analyses".
    std::vector<AnalysisRecord> records;
    py::list values;
    for (const auto& a : f.analyses) {
        records.push_back(a.record);
        py::array_t<int32_t> v(static_cast<py::ssize_t>(a.values.size()));
        // The data pointer of an empty vector may be null, and memcpy must not be given a null
        // pointer even for zero bytes. The empty array is still appended, to keep the list in step
        // with the records.
        if (!a.values.empty()) std::memcpy(v.mutable_data(), a.values.data(), a.values.size() * sizeof(int32_t));
        values.append(v);
    }
    d["analyses"] = AnalysisTable(records);
    d["values"] = values;
    d["esp_not_uploaded"] = f.espNotUploaded;
    d["fdo_not_uploaded"] = f.fdoNotUploaded;
    d["points_not_measured"] = f.pointsNotMeasured;
    return d;
}

}  // namespace

void BindFiles(py::module_& m) {
    // Paths come as bytes (os.fsencode) and texts that may hold them go back as bytes, which
    // the Python half decodes with os.fsdecode: a name that is not UTF-8 passes both ways.
    m.def("read",
          [](const py::bytes& pathBytes) {
              // The path is copied into a C++ string while the GIL is held, because the Python
              // bytes object should not be touched once it is released.
              const std::string path = pathBytes;
              // The lambda is called on the spot so that r is initialised directly from the
              // result, while the release guard ends with the lambda. The GIL is back before the
              // dicts below are built.
              ReadResult<FileContents> r = [&] {
                  py::gil_scoped_release nogil;
                  return ReadAnyFile(path);
              }();
              // A read failure is returned, not raised. The caller tells the two cases apart by
              // the "error" key; each Contents overload sets "kind" instead.
              if (!r) {
                  const ReadError& e = r.error();
                  py::dict d;
                  d["error"] = py::bytes(e.Message());
                  d["reason"] = py::bytes(e.reason);
                  // None stands for an error without a position, which keeps it distinct from an
                  // error at offset 0.
                  d["offset"] = e.hasOffset ? py::object(py::int_(e.offset)) : py::object(py::none());
                  return d;
              }
              return std::visit([](const auto& contents) { return Contents(contents); }, r.value());
          },
          py::arg("path"),
          "The contents of the file at `path` (bytes) as a dict, or a dict with 'error' when it cannot be read.");

    // export_file(path, format, out, route): {"bytes": ...} (out None) or {} (written), or
    // {"error": ..., "outcome": "unreadable" | "noform" | "notwritten"}; "warning" when the
    // route file beside an upload does not match it.
    m.def("export_file",
          [](const py::bytes& pathBytes, const std::string& formatName, const py::object& outBytes,
             const py::bytes& routeBytes) {
              const std::string path = pathBytes, route = routeBytes;
              const std::optional<ExportFormat> format = ExportFormatNamed(formatName);
              if (!format) throw py::value_error("no export format \"" + formatName + "\": csv, uff, uff58b or wav");
              std::string bytes, why, warning;
              ExportOutcome outcome;
              // Both branches fill outcome, why and warning, but only this one fills bytes. The
              // GIL is released in each branch separately, because the other must first convert
              // the output path from a Python object.
              if (outBytes.is_none()) {
                  py::gil_scoped_release nogil;
                  outcome = ExportPath(path, route, *format, bytes, why, warning);
              } else {
                  const std::string out = outBytes.cast<py::bytes>();
                  py::gil_scoped_release nogil;
                  outcome = ExportToFile(path, route, *format, out, why, warning);
              }
              py::dict d;
              // Set before the outcome is looked at, so a warning can come with a successful
              // export as well as with a failed one.
              if (!warning.empty()) d["warning"] = py::bytes(warning);
              if (outcome == ExportOutcome::Done) {
                  if (outBytes.is_none()) d["bytes"] = py::bytes(bytes);
                  return d;
              }
              d["error"] = py::bytes(why);
              // Any outcome besides Done, Unreadable and NoForm is reported as "notwritten"; a new
              // ExportOutcome value would land there unless it gets a branch.
              d["outcome"] = outcome == ExportOutcome::Unreadable ? "unreadable"
                             : outcome == ExportOutcome::NoForm   ? "noform"
                                                                  : "notwritten";
              return d;
          },
          py::arg("path"), py::arg("format"), py::arg("out"), py::arg("route"),
          "Exports one file (paths as bytes); see lumera.export.");
    m.def("export_folder",
          [](const py::bytes& pathBytes, const std::string& formatName, const py::bytes& outBytes) {
              const std::string path = pathBytes, out = outBytes;
              const std::optional<ExportFormat> format = ExportFormatNamed(formatName);
              if (!format) throw py::value_error("no export format \"" + formatName + "\": csv, uff, uff58b or wav");
              FolderExport done;
              {
                  py::gil_scoped_release nogil;
                  done = ExportFolder(path, *format, out);
              }
              py::dict d;
              // Unlike in export_file, the "error" key is present in every result, next to the
              // counts and notes. A caller must look at its content, not at whether it exists.
              d["error"] = py::bytes(done.error);
              d["written"] = done.written;
              d["skipped"] = done.skipped;
              d["failed"] = done.failed;
              py::list notes;
              for (const std::string& note : done.notes) notes.append(py::bytes(note));
              d["notes"] = notes;
              return d;
          },
          py::arg("path"), py::arg("format"), py::arg("out"), "Exports every file of a folder; see lumera.export.");
    // verify(paths, manifest): [(status, path, line)], status "OK", "BAD" or "SKIP", path and
    // line as bytes.
    m.def("verify",
          [](const std::vector<py::bytes>& pathBytes, bool manifest) {
              std::vector<std::string> paths;
              // Each bytes object is copied to a std::string here, under the GIL, so that
              // VerifyPaths works on C++ data alone.
              for (const py::bytes& p : pathBytes) paths.push_back(p);
              std::vector<VerifyFinding> findings;
              {
                  py::gil_scoped_release nogil;
                  VerifyOptions options;
                  options.manifest = manifest;
                  // The callback runs while the GIL is released, so it only collects C++ findings.
                  // The tuples are built afterwards, in the order the findings came in.
                  VerifyPaths(paths, options, [&](const VerifyFinding& f) { findings.push_back(f); });
              }
              py::list out;
              for (const VerifyFinding& f : findings) {
                  const char* status = f.status == VerifyStatus::Ok ? "OK" : f.status == VerifyStatus::Bad ? "BAD" : "SKIP";
                  out.append(py::make_tuple(status, py::bytes(f.path), py::bytes(f.line)));
              }
              return out;
          },
          py::arg("paths"), py::arg("manifest"), "Checks files and folders; see lumera.verify.");
}

}  // namespace Corvane::Lumera::Python
