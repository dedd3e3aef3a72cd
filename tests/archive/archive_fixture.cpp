#include "archive_fixture.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lumera/files/sha256.h"

extern char** environ;

namespace Corvane::Lumera::ArchiveTesting {

namespace {

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

TempFolder::TempFolder() {
    std::string templ = (fs::temp_directory_path() / "lumera-archive-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Sha256(const std::string& bytes) {
    Corvane::Lumera::Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.FinishHex();
}

RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    const TempFolder outputs;
    const std::string out = outputs / "out", err = outputs / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    auto argv = Argv(all);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    RunResult r;
    if (spawned != 0) return r;
    r.status = Wait(pid);
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
}

RunResult Lmr(const std::vector<std::string>& args) { return Run(LMR_PROGRAM, args); }

void RecorderUpload(const std::string& folder, const std::string& date) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> all = {LMR_SIM_PROGRAM, "--recorder", "builtin", "--clock-offset", "-864000"};
    auto argv = Argv(all);
    pid_t sim = -1;
    const int spawned = ::posix_spawn(&sim, LMR_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string device;
    char c = 0;
    while (spawned == 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') device += c;
    ::close(pipeFds[0]);
    if (spawned != 0 || device.empty()) throw std::runtime_error("lmr-sim did not start");
    const RunResult r = Lmr({"--device", device, "recorder-upload", folder, "--date", date});
    ::kill(sim, SIGTERM);
    Wait(sim);
    if (r.status != 0) throw std::runtime_error("recorder-upload failed: " + r.err);
}

std::string RouteRoundTrip(const std::string& folder, const std::string& date) {
    const RunResult r = Lmr({"--sim", "route-roundtrip", folder, "--clock-off", "--date", date});
    if (r.status != 0) throw std::runtime_error("route-roundtrip failed: " + r.err);
    return (fs::path(folder) / "sample-route.lrm").string();
}

PostgresServer::PostgresServer() {
    glob_t found{};
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
        bin_ = fs::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    }
    ::globfree(&found);
    if (bin_.empty() || ::access((bin_ + "/pg_ctl").c_str(), X_OK) != 0) {
        why_ = "PostgreSQL is not installed (initdb and pg_ctl under /usr/lib/postgresql/*/bin): "
               "scripts/setup postgresql installs it";
        return;
    }
    fs::create_directory(folder_.path() / "sock");
    if (::geteuid() == 0) {
        for (const fs::path& p : {folder_.path(), folder_.path() / "sock"}) {
            if (::chown(p.c_str(), 65534, 65534) != 0) why_ = "cannot give the server's folder to nobody";
        }
    }
    std::string output;
    if (why_.empty() && !AsServerUser({bin_ + "/initdb", "-D", folder_ / "data", "-A", "trust", "-U", "postgres",
                                       "--no-sync", "-E", "UTF8", "--locale=C"},
                                      &output)) {
        why_ = "initdb failed: " + output;
    }
    if (why_.empty() && !Start()) why_ = "the server did not start: " + ReadText(folder_ / "server.log");
}

PostgresServer::~PostgresServer() { Stop(); }

bool PostgresServer::AsServerUser(const std::vector<std::string>& argv, std::string* output) {
    const std::string log = folder_ / "command.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(126);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::vector<std::string> args = argv;
        auto v = Argv(args);
        ::execv(v[0], v.data());
        _exit(127);
    }
    const int status = pid > 0 ? Wait(pid) : -1;
    if (output) *output = ReadText(log);
    return status == 0;
}

bool PostgresServer::Start() {
    running_ = AsServerUser({bin_ + "/pg_ctl", "-D", folder_ / "data", "-l", folder_ / "server.log", "-w", "-t", "60",
                             "-o", "-k " + (folder_ / "sock") + " -c listen_addresses='' -F", "start"});
    return running_;
}

void PostgresServer::Stop() {
    if (!running_) return;
    AsServerUser({bin_ + "/pg_ctl", "-D", folder_ / "data", "-m", "immediate", "-w", "stop"});
    running_ = false;
}

std::string PostgresServer::Database(const std::string& name) {
    std::string output;
    AsServerUser({bin_ + "/createdb", "-h", folder_ / "sock", "-U", "postgres", name}, &output);
    return "postgresql:///" + name + "?host=" + (folder_ / "sock") + "&user=postgres";
}

}  // namespace Corvane::Lumera::ArchiveTesting
