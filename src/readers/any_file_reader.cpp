#include "lumera/files/any_file_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "formats/route_file_format.h"
#include "platform/file_io.h"

namespace Corvane::Lumera {

namespace {

constexpr std::size_t kLongestMagic = kMagicSize;

bool StartsWith(const uint8_t* data, std::size_t size, const char* magic, std::size_t magicSize) {
    return size >= magicSize && std::memcmp(data, magic, magicSize) == 0;
}

bool EndsWithNoCase(const std::string& name, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() < n) return false;
    return std::equal(name.end() - static_cast<std::ptrdiff_t>(n), name.end(), suffix, [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

ReadError CannotRead(const std::string& path, std::string reason) {
    ReadError e;
    e.file = path;
    e.hasOffset = false;
    e.reason = std::move(reason);
    return e;
}

template <class Data>
ReadResult<FileContents> Widen(ReadResult<Data> result) {
    if (!result) return result.error();
    return FileContents(std::move(result).value());
}

}  // namespace

const char* FileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::Dsf: return "DSF data file";
        case FileKind::Odm: return "ODM test file";
        case FileKind::RouteFile: return "route file";
        case FileKind::RouteUpload: return "route upload file";
        case FileKind::Unknown: break;
    }
    return "unknown file";
}

FileKind DetectFileKind(const std::string& name, const uint8_t* data, std::size_t size) {
    if (StartsWith(data, size, "DSF", 4)) return FileKind::Dsf;
    if (StartsWith(data, size, "ODM", 4)) return FileKind::Odm;
    if (StartsWith(data, size, kRouteFileMagic, kMagicSize)) return FileKind::RouteFile;
    if (StartsWith(data, size, kUploadFileMagic, kMagicSize)) return FileKind::RouteUpload;
    if (EndsWithNoCase(name, ".DSF")) return FileKind::Dsf;
    if (EndsWithNoCase(name, ".ODM")) return FileKind::Odm;
    if (EndsWithNoCase(name, ".lrf")) return FileKind::RouteFile;
    if (EndsWithNoCase(name, ".lrm")) return FileKind::RouteUpload;
    return FileKind::Unknown;
}

ReadResult<FileKind> DetectFileKind(const std::string& path) {
    InputFile file;
    if (!file.Open(path)) return CannotRead(path, "cannot open: " + FileErrorText(file.Error()));
    uint8_t head[kLongestMagic];
    bool failed = false;
    const std::size_t count = file.Read(head, sizeof head, failed);
    if (failed) return CannotRead(path, "cannot read: " + FileErrorText(file.Error()));
    return DetectFileKind(path, head, count);
}

ReadResult<FileContents> ReadFileOfKind(const std::string& path, FileKind kind) {
    switch (kind) {
        case FileKind::Dsf: return Widen(ReadDsf(path));
        case FileKind::Odm: return Widen(ReadOdm(path));
        case FileKind::RouteFile: return Widen(ReadRouteFile(path));
        case FileKind::RouteUpload: return Widen(ReadRouteUpload(path));
        case FileKind::Unknown: break;
    }
    return CannotRead(path, "not a DSF, ODM, route or route upload file");
}

ReadResult<FileContents> ReadAnyFile(const std::string& path) {
    auto kind = DetectFileKind(path);
    if (!kind) return kind.error();
    return ReadFileOfKind(path, kind.value());
}

}  // namespace Corvane::Lumera
