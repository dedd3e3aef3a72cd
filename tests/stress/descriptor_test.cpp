// No descriptor is left open by any job path: the entries of /proc/self/fd are counted with the
// service running and connected before and after each path (the connection engine holds one
// descriptor for the device while connected, so both counts are taken connected).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "link/memory_map.h"
#include "open_descriptors.h"
#include "recorder_scenarios.h"
#include "lumera/files/route_image.h"
#include "support/service_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Fault;
using Sim::Transaction;

bool RouteAreaWrite(const Transaction& t) { return t.comando == 1 && t.direccion >= Address::RouteTable; }
bool MeasurementRead(const Transaction& t) { return t.comando == 0 && t.direccion >= Address::MeasurementData; }
bool RouteHeaderRead(const Transaction& t) { return t.comando == 0 && t.direccion == Address::RouteHeader; }
bool FormatRead(const Transaction& t) { return t.comando == 0 && t.direccion == Address::RecorderFormat; }
bool AnalysisDataRead(const Transaction& t) {
    return t.comando == 0 && t.direccion >= Address::AnlDataAt(0) && t.direccion < Address::RouteTable;
}
bool OdsDataRead(const Transaction& t) {
    return t.comando == 0 && t.direccion >= Address::OdsSlotAt(0) && t.direccion < Address::AnlIndex;
}
bool ContentsWrite(const Transaction& t) { return t.comando == 1 && t.direccion == Address::RecorderContents; }

struct JobPath {
    const char* name;
    std::function<void()> prepare;  // faults, cancels: what sends the job down this path
    std::string target;             // the file or folder named in the request
    EResult result;
};

class DescriptorTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
        routeFile = Write("route.lrf", RouteFileBytes(SampleRoute(2, 3, 2)));
        std::vector<uint8_t> cut = RouteFileBytes(SampleRoute(2, 3, 2));
        cut.resize(cut.size() / 2);
        cutRouteFile = Write("cut.lrf", cut);
        badRouteFile = Write("bad.lrf", std::vector<uint8_t>(64, 'x'));
        std::filesystem::create_directory(dir.path() / "fdr");
        StartAndConnect();
    }
    void TearDown() override {
        LMRService::remove_OnDLProgress(LMRService::ValueHandler(cancelTag, [](int32_t) {}));
        LMRService::remove_OnULProgress(LMRService::ValueHandler(cancelTag, [](int32_t) {}));
        LMRService::remove_OnULFdrProgress(LMRService::ValueHandler(cancelTag, [](int32_t) {}));
        ServiceTest::TearDown();
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Descriptors open now, once the service is connected.
    int Settled() {
        EXPECT_TRUE(WaitUntil([] { return LMRService::Conectado(); })) << "not connected";
        return OpenDescriptors();
    }

    // Runs `run` for each path and compares the descriptors open before and after it.
    void Check(const std::vector<JobPath>& paths, const std::function<EResult(const std::string&)>& run) {
        for (const JobPath& p : paths) {
            SCOPED_TRACE(p.name);
            sim.ClearFaults();
            const int before = Settled();
            if (p.prepare) p.prepare();
            EXPECT_EQ(run(p.target), p.result);
            EXPECT_EQ(Settled(), before);
            LMRService::remove_OnDLProgress(LMRService::ValueHandler(cancelTag, [](int32_t) {}));
            LMRService::remove_OnULProgress(LMRService::ValueHandler(cancelTag, [](int32_t) {}));
            LMRService::remove_OnULFdrProgress(LMRService::ValueHandler(cancelTag, [](int32_t) {}));
        }
    }

    // One job through the facade: its request (retried while the previous job hands back the
    // idle token), its finish event and its result.
    template <class Request, class Result>
    EResult Job(Request request, const std::string& finish, Result result) {
        const int finished = events.Count(finish);
        EXPECT_TRUE(WaitUntil(request));
        EXPECT_TRUE(WaitFinish(finish, finished + 1)) << finish;
        return result();
    }
    EResult Download(const std::string& file) {
        return Job([&] { return LMRService::DownLoadFromFile(file); }, "OnDLFinish", LMRService::DownLoadResultado);
    }
    EResult RouteUpload(const std::string& file) {
        return Job([&] { return LMRService::UpLoadInitToFile(file); }, "OnULFinish", LMRService::UpLoadResultado);
    }
    EResult RecorderUpload(const std::string& folder) {
        return Job([&] { return LMRService::UpLoadFdrInit(folder); }, "OnULFdrFinish", LMRService::UpLoadFdrResultado);
    }

    std::function<void()> FaultOn(Fault fault, bool (*match)(const Transaction&)) {
        return [this, fault, match] { sim.InjectFaultWhen(fault, match); };
    }
    // Cancels at the job's first progress figure, once its file is open.
    std::function<void()> CancelAtFirstProgress(void (*add)(const LMRService::ValueHandler&), void (*cancel)()) {
        return [this, add, cancel] { add(LMRService::ValueHandler(cancelTag, [cancel](int32_t) { cancel(); })); };
    }

    std::string routeFile, cutRouteFile, badRouteFile;
    int cancelTag = 0;
};

TEST_F(DescriptorTest, DownloadPaths) {
    Check({{"OK", nullptr, routeFile, EResult::OK},
           {"no such file", nullptr, dir / "missing.lrf", EResult::FileErr},
           {"file cut short", nullptr, cutRouteFile, EResult::FileErr},
           {"a folder", nullptr, dir.path().string(), EResult::FileErr},
           {"not a route file", nullptr, badRouteFile, EResult::FileTypeErr},
           {"cancelled", CancelAtFirstProgress(LMRService::add_OnDLProgress, LMRService::DownLoadCancel), routeFile,
            EResult::Cancel},
           {"link failure", FaultOn(Fault::BadChecksum, RouteAreaWrite), routeFile, EResult::ComErr}},
          [this](const std::string& file) { return Download(file); });
}

TEST_F(DescriptorTest, RouteUploadPaths) {
    ASSERT_EQ(Download(routeFile), EResult::OK);  // a measured route to bring back
    const std::string out = dir / "out.lrm";
    Check({{"OK", nullptr, out, EResult::OK},
           {"no such folder", nullptr, dir / "missing/out.lrm", EResult::FileErr},
           {"cancelled", CancelAtFirstProgress(LMRService::add_OnULProgress, LMRService::UpLoadCancel), out,
            EResult::Cancel},
           {"link failure before the file", FaultOn(Fault::WrongAddress, RouteHeaderRead), out, EResult::ComErr},
           {"link failure in the values", FaultOn(Fault::BadChecksum, MeasurementRead), out, EResult::ComErr}},
          [this](const std::string& file) { return RouteUpload(file); });
}

TEST_F(DescriptorTest, RecorderUploadPaths) {
    const std::string folder = (dir.path() / "fdr").string();
    Check({{"OK", nullptr, folder, EResult::OK},
           {"no such folder", nullptr, dir / "missing", EResult::FileErr},
           {"cancelled", CancelAtFirstProgress(LMRService::add_OnULFdrProgress, LMRService::UpLoadFdrCancel), folder,
            EResult::Cancel},
           {"link failure at the format word", FaultOn(Fault::BadChecksum, FormatRead), folder, EResult::ComErr},
           {"link failure in an analysis", FaultOn(Fault::BadChecksum, AnalysisDataRead), folder, EResult::ComErr},
           {"link failure in an ODS test", FaultOn(Fault::BadChecksum, OdsDataRead), folder, EResult::ComErr}},
          [this](const std::string& target) { return RecorderUpload(target); });
}

TEST_F(DescriptorTest, ClearTestAndErasePaths) {
    const auto clearTest = [](const std::string&) { return LMRService::FdrClearTest(); };
    const auto erase = [](const std::string&) { return LMRService::FdrErase(); };
    Check({{"clear test", nullptr, "", EResult::OK},
           {"clear test, link failure", FaultOn(Fault::BadChecksum, FormatRead), "", EResult::ComErr}},
          clearTest);
    Check({{"erase", nullptr, "", EResult::OK},
           {"erase, link failure", FaultOn(Fault::BadChecksum, ContentsWrite), "", EResult::ComErr}},
          erase);
    Check({{"clear test of the erased recorder", nullptr, "", EResult::FdrEmpty}}, clearTest);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
