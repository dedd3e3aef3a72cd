// What the archive's tests share: temporary folders, running the built programs, uploads made by
// the simulator, and a PostgreSQL server of the test's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Corvane::Lumera::ArchiveTesting {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

struct RunResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` and waits; its standard output and error are collected.
RunResult Run(const std::string& program, const std::vector<std::string>& args);
// Runs the built lmr.
RunResult Lmr(const std::vector<std::string>& args);

// A recorder upload of the simulator's built-in recorder into `folder`: a simulator of its own
// whose clock is ten days off, so that the recorded dates become `date` ("YYYY-MM-DD HH:MM:SS").
void RecorderUpload(const std::string& folder, const std::string& date);
// A route round trip of the simulator into `folder` with the clock off, dated `date`; the path
// of the route upload file.
std::string RouteRoundTrip(const std::string& folder, const std::string& date);

std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
std::string Sha256(const std::string& bytes);

// A PostgreSQL server in a temporary folder on a Unix socket, run as nobody when the test runs
// as root (initdb refuses root). Empty Why() when it runs.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    const std::string& Why() const { return why_; }
    // A connection string for a database of its own, made on the first call with that name.
    std::string Database(const std::string& name);
    void Stop();  // at once (immediate shutdown)
    bool Start();

private:
    bool AsServerUser(const std::vector<std::string>& argv, std::string* output = nullptr);
    std::string bin_;
    std::string why_;
    TempFolder folder_;
    bool running_ = false;
};

}  // namespace Corvane::Lumera::ArchiveTesting
