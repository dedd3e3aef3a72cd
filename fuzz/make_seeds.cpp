// Writes the fuzzers' seed corpora: fuzz_make_seeds <folder> fills <folder>/<fuzzer>/ for each
// fuzzer, replacing what was there. The output is the same on every run, so the committed
// corpus (fuzz/corpus) changes only when the generator does.
#include <cstdio>
#include <fstream>

#include "lumera/files/upload_manifest.h"
#include "seeds.h"

namespace Corvane::Lumera::Fuzz {

void PutSeed(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

}  // namespace Corvane::Lumera::Fuzz

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace Corvane::Lumera::Fuzz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    const auto fresh = [&root](const char* fuzzer) {
        const fs::path dir = root / fuzzer;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    };
    MakeReplySeeds(fresh("fuzz_reply"));
    MakeRecorderSeeds(fresh("fuzz_recorder"));
    MakeFileSeeds(fresh("fuzz_dsf_reader"), fresh("fuzz_odm_reader"));
    MakeRouteSeeds(fresh("fuzz_route_file"), fresh("fuzz_route_reader"), fresh("fuzz_route_upload_reader"));
    // lmr's file code takes any of the four kinds: the readers' seeds, each named after its reader.
    const fs::path lmr = fresh("fuzz_lmr_files");
    for (const char* reader : {"fuzz_dsf_reader", "fuzz_odm_reader", "fuzz_route_reader", "fuzz_route_upload_reader"}) {
        for (const fs::directory_entry& seed : fs::directory_iterator(root / reader)) {
            fs::copy_file(seed.path(), lmr / (std::string(reader).substr(5) + "-" + seed.path().filename().string()));
        }
    }
    // And an upload manifest, for its reader: two files, one named with a byte that is not UTF-8.
    Corvane::Lumera::UploadManifest manifest;
    manifest.hardware = "LMR-SIM";
    manifest.hardwareVersion = 3;
    manifest.firmware = "LMR-SIM";
    manifest.firmwareVersion = 31;
    manifest.serialNumber = 1234;
    manifest.started = "2026-12-23T21:00:00Z";
    manifest.finished = "2026-12-23T21:03:12Z";
    manifest.result = "OK";
    manifest.filesAttempted = 2;
    manifest.files = {{"Trend.DSF", 3092, std::string(64, 'a')}, {"M01/P01H/Caf\xe9.DSF", 12, std::string(64, '0')}};
    std::ofstream(lmr / "upload_manifest-upload.json", std::ios::binary) << ManifestText(manifest);
    return 0;
}
