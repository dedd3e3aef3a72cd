// The manifest of a recorder upload and `lmr verify` on it: SHA-256 against the standard's
// vectors, a whole upload that verifies, and each way a folder can fail to be one (no manifest,
// a changed, missing or cut file, a manifest cut short or pointing outside). Names whose file
// does not parse are BAD, never skipped.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "run_lmr.h"
#include "stress/allocation_counter.h"
#include "lumera/files/sha256.h"
#include "lumera/files/upload_manifest.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

TEST(Sha256Test, KnownVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        // Whole, and in pieces that fall on, before and after the 64-byte blocks.
        for (const std::size_t piece : {c.input.size() + 1, std::size_t{1}, std::size_t{55}, std::size_t{64},
                                        std::size_t{65}, std::size_t{4099}}) {
            Sha256 sha;
            for (std::size_t at = 0; at < c.input.size(); at += piece) {
                sha.Update(c.input.data() + at, std::min(piece, c.input.size() - at));
            }
            EXPECT_EQ(sha.FinishHex(), c.digest) << "pieces of " << piece;
        }
    }
}

class Manifest : public ::testing::Test {
protected:
    std::string In(const std::string& relative) const { return dir_ / relative; }
    LmrRun Verify() const { return RunLmr({"verify", In("up")}); }
    TempDir dir_;
};

// A whole upload verifies, manifest included; each change to the folder afterwards makes it an
// incomplete upload, with a line that says which file and how.
TEST_F(Manifest, VerifyTellsAWholeUploadFromAChangedOne) {
    const LmrRun upload = RunLmr({"--sim", "recorder-upload", In("up")});
    ASSERT_EQ(upload.status, 0) << upload.out << upload.err;
    ASSERT_TRUE(Has(upload.out, "upload manifest: " + In("up/upload.json"))) << upload.out;
    const std::string manifest = Text(In("up/upload.json"));
    EXPECT_TRUE(Has(manifest, "\"result\": \"OK\"")) << manifest;
    EXPECT_TRUE(Has(manifest, "\"path\": \"Trend.DSF\"")) << manifest;
    EXPECT_TRUE(Has(manifest, "\"serial_number\": ")) << manifest;
    const LmrRun good = Verify();
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_TRUE(Has(good.out, "OK   " + In("up/upload.json") + " (")) << good.out;
    EXPECT_FALSE(Has(good.out, "BAD")) << good.out;
    EXPECT_FALSE(Has(good.out, "SKIP")) << good.out;

    const std::string trend = Text(In("up/Trend.DSF"));
    std::string altered = trend;
    altered[altered.size() / 2] ^= 0x01;  // a value: the file still reads
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string line;  // a part of the BAD line
    };
    const Case cases[] = {
        {"a value altered", [&] { Put(In("up/Trend.DSF"), altered); },
         "BAD  " + In("up/Trend.DSF") + ": incomplete upload: its SHA-256 differs"},
        {"a file cut", [&] { fs::resize_file(In("up/Trend.DSF"), trend.size() - 1); },
         ": incomplete upload: " + std::to_string(trend.size() - 1) + " bytes, the upload manifest says " +
             std::to_string(trend.size())},
        {"a file gone", [&] { fs::remove(In("up/Trend.DSF")); },
         "BAD  " + In("up/Trend.DSF") + ": incomplete upload: in the upload manifest but not a file"},
        {"the manifest gone", [&] { fs::remove(In("up/upload.json")); },
         "BAD  " + In("up") + ": incomplete upload: DSF or ODM files and no upload manifest"},
        {"the manifest cut", [&] { Put(In("up/upload.json"), manifest.substr(0, manifest.size() / 2)); },
         "BAD  " + In("up/upload.json") + ": incomplete upload: the upload manifest does not read"},
        {"a path outside", [&] {
             std::string outside = manifest;
             outside.replace(outside.find("\"Trend.DSF\""), 11, "\"../x.DSF\"");
             Put(In("up/upload.json"), outside);
         },
         "a file path outside the folder: \"../x.DSF\""},
        {"an upload that failed", [&] {
             std::string failed = manifest;
             failed.replace(failed.find("\"files_failed\": 0"), 17, "\"files_failed\": 2");
             Put(In("up/upload.json"), failed);
         },
         "incomplete upload: it ended with OK, 2 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const LmrRun run = Verify();
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(Has(run.out, c.line)) << run.out;
        Put(In("up/Trend.DSF"), trend);
        Put(In("up/upload.json"), manifest);
    }
    EXPECT_EQ(Verify().status, 0);
    // The files alone, without the manifest, still check out.
    fs::remove(In("up/upload.json"));
    const LmrRun files = RunLmr({"verify", "--no-manifest", In("up")});
    EXPECT_EQ(files.status, 0) << files.out;
}

// A DSF or ODM file is vouched for only by the nearest manifest over it that lists it: files
// left by an upload killed in a subfolder of an older one, older files beside a newer upload's,
// and an old upload under the manifest of an empty one are each BAD, "not part of the upload
// described by" that manifest. A subfolder with its own manifest is checked by that one.
TEST_F(Manifest, OnlyTheNearestManifestThatListsAFileVouchesForIt) {
    ASSERT_EQ(RunLmr({"--sim", "recorder-upload", In("up")}).status, 0);
    const std::string text = Text(In("up/upload.json"));
    std::string error;
    const std::optional<UploadManifest> manifest = ParseManifest(text, error);
    ASSERT_TRUE(manifest) << error;
    const std::size_t all = manifest->files.size();
    ASSERT_GT(all, 2u);
    const std::string notPart = ": not part of the upload described by " + In("up/upload.json");
    const auto bad = [&](const LmrRun& run) {
        std::size_t n = 0;
        for (std::size_t at = run.out.find(notPart); at != std::string::npos; at = run.out.find(notPart, at + 1)) ++n;
        return n;
    };

    // (a) An upload into a subfolder: whole, it is checked by its own manifest; killed (no
    // manifest yet), its files are not part of the upload above.
    ASSERT_EQ(RunLmr({"--sim", "recorder-upload", In("up/today")}).status, 0);
    const LmrRun nested = Verify();
    EXPECT_EQ(nested.status, 0) << nested.out;
    EXPECT_TRUE(Has(nested.out, "OK   " + In("up/today/upload.json") + " (")) << nested.out;
    fs::remove(In("up/today/upload.json"));
    const LmrRun killed = Verify();
    EXPECT_EQ(killed.status, 1);
    EXPECT_EQ(bad(killed), all) << killed.out;
    EXPECT_TRUE(Has(killed.out, "BAD  " + In("up/today/Trend.DSF") + notPart)) << killed.out;
    fs::remove_all(In("up/today"));

    // (b) A newer upload of one file into the folder; (c) of an empty recorder.
    for (const std::size_t listed : {std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(listed);
        UploadManifest newer = *manifest;
        newer.files.resize(listed);
        Put(In("up/upload.json"), ManifestText(newer));
        const LmrRun run = Verify();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(bad(run), all - listed) << run.out;
        EXPECT_TRUE(Has(run.out, "OK   " + In("up/upload.json") + " (" + std::to_string(listed) + " files")) << run.out;
    }
    Put(In("up/upload.json"), text);
    EXPECT_EQ(Verify().status, 0);
}

// A folder inside an upload (a machine folder) is checked against the upload's manifest above
// it: the files of the manifest that lie in it, and no file there that it does not list.
TEST_F(Manifest, AFolderInsideAnUploadIsCheckedByTheManifestAboveIt) {
    ASSERT_EQ(RunLmr({"--sim", "recorder-upload", In("up")}).status, 0);
    std::string machine;
    for (const auto& e : fs::directory_iterator(In("up"))) {
        if (e.is_directory()) machine = e.path().filename().string();
    }
    ASSERT_FALSE(machine.empty());
    const std::string folder = In("up/" + machine);
    const LmrRun good = RunLmr({"verify", folder});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_TRUE(Has(good.out, "OK   " + In("up/upload.json") + " (")) << good.out;
    EXPECT_TRUE(Has(good.out, "as the upload manifest lists them, of " + machine + ")")) << good.out;
    EXPECT_FALSE(Has(good.out, "BAD")) << good.out;

    std::string file;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) file = e.path().string();
    }
    fs::copy_file(file, folder + "/stray.DSF");
    const LmrRun stray = RunLmr({"verify", folder});
    EXPECT_EQ(stray.status, 1);
    EXPECT_TRUE(Has(stray.out, "BAD  " + folder + "/stray.DSF: not part of the upload described by " + In("up/upload.json")))
        << stray.out;
    fs::remove(folder + "/stray.DSF");
    fs::resize_file(file, fs::file_size(file) - 1);
    const LmrRun cut = RunLmr({"verify", folder});
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(Has(cut.out, "BAD  " + file + ": incomplete upload: ")) << cut.out;
}

// `lmr verify DIR` under an address-space limit of 512 MiB: its exit status, or -1 when it did
// not exit normally (a bad_alloc that aborts).
int VerifyUnderLimit(const std::string& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{rlim_t{512} << 20, rlim_t{512} << 20};
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
        ::execl(LMR_PROGRAM, "lmr", "verify", dir.c_str(), static_cast<char*>(nullptr));
        ::_exit(126);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A huge or deeply nested upload.json is a manifest that does not read, told in bounded memory:
// no value of the text costs memory of its own, and the size and the depth are bounded.
TEST_F(Manifest, AHugeOrDeepManifestIsBadInBoundedMemory) {
    ASSERT_EQ(RunLmr({"--sim", "recorder-upload", In("up")}).status, 0);
    std::string zeros = "[0";
    for (std::size_t i = 0; i < (std::size_t{8} << 20); ++i) zeros += ",0";
    zeros += "]";
    struct Case {
        const char* what;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"16 MB of [0,0,...]", zeros, "not a JSON object"},
        {"16 MB of [0,0,...] in a member", "{\"x\": " + zeros + "}", "not an lmr upload manifest"},
        {"16 MB of [0,0,...] as the files", "{\"files\": " + zeros + "}", "a file entry that is not an object"},
        {"deeply nested", "{\"x\": " + std::string(1 << 20, '[') + "}", "nested too deep"},
        {"over the size", std::string(kMaxManifestSize, ' ') + "{}", "not a regular file of a manifest's size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(In("up/upload.json"), c.text);
        // A sanitized lmr reserves its shadow memory and cannot start under the limit.
        if (kAllocationsCounted) {
            EXPECT_EQ(VerifyUnderLimit(In("up")), 1);
        }
        const LmrRun run = Verify();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.out, "BAD  " + In("up/upload.json") + ": incomplete upload: the upload manifest does not read: " +
                                     c.why))
            << run.out.substr(0, 2000);
    }
}

// The digests lmr takes from the writers make the manifest that reading every file back would
// make, byte for byte (the built-in recording, files in subfolders included).
TEST_F(Manifest, DigestsAsWrittenGiveTheManifestAReadBackGives) {
    const LmrRun upload = RunLmr({"--sim", "recorder-upload", In("up")});
    ASSERT_EQ(upload.status, 0) << upload.out << upload.err;
    const std::string written = Text(In("up/upload.json"));
    std::string error;
    std::optional<UploadManifest> m = ParseManifest(written, error);
    ASSERT_TRUE(m) << error;
    ASSERT_GT(m->files.size(), 10u);
    std::vector<std::string> names;
    for (const ManifestFile& f : m->files) names.push_back(f.path);
    m->files.clear();
    fs::remove(In("up/upload.json"));
    ASSERT_TRUE(WriteUploadManifest(In("up"), *m, names, error)) << error;
    EXPECT_EQ(Text(In("up/upload.json")), written);
}

// The reported files become the manifest's list: relative, in path order, a file reported twice
// once as written last; one without a digest is read back, and one that is not there fails.
TEST_F(Manifest, WrittenFilesBecomeTheList) {
    fs::create_directories(In("up/M1"));
    Put(In("up/b.DSF"), "abc");
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::vector<ManifestFile> files = {{In("up/b.DSF"), 3, ""},
                                       {In("up/M1/a.DSF"), 1, std::string(64, '1')},
                                       {In("up/a.DSF"), 2, std::string(64, '2')},
                                       {In("up/M1/a.DSF"), 5, std::string(64, '5')}};
    std::string error;
    ASSERT_TRUE(ListWrittenFiles(In("up"), files, error)) << error;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "M1/a.DSF");
    EXPECT_EQ(files[0].size, 5u);
    EXPECT_EQ(files[0].sha256, std::string(64, '5'));
    EXPECT_EQ(files[1].path, "a.DSF");
    EXPECT_EQ(files[2].path, "b.DSF");
    EXPECT_EQ(files[2].sha256, abc);

    std::vector<ManifestFile> gone = {{In("up/c.DSF"), 3, ""}};
    EXPECT_FALSE(ListWrittenFiles(In("up"), gone, error));
    EXPECT_EQ(error, "cannot read back c.DSF for the upload manifest");
}

// A second upload into the folder first removes the first one's manifest: once it is under way
// the folder holds none until its own is written.
TEST_F(Manifest, ARepeatedUploadReplacesTheManifest) {
    ASSERT_EQ(RunLmr({"--sim", "recorder-upload", In("up")}).status, 0);
    Put(In("up/upload.json"), "{}");
    const LmrRun again = RunLmr({"--sim", "recorder-upload", In("up")});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Verify().status, 0);
}

// An older manifest that cannot be removed (here a folder with something in it at its name) stops
// the upload before it starts, with the reason; none there is no error.
TEST_F(Manifest, AnOlderManifestThatStaysStopsTheUpload) {
    std::string error;
    fs::create_directories(In("none"));
    EXPECT_TRUE(RemoveUploadManifest(In("none"), error)) << error;
    fs::create_directories(In("stuck/upload.json/inside"));
    EXPECT_FALSE(RemoveUploadManifest(In("stuck"), error));
    EXPECT_EQ(error.rfind("cannot remove the older " + In("stuck/upload.json") + ": ", 0), 0u) << error;

    const LmrRun run = RunLmr({"--sim", "recorder-upload", In("stuck")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("lmr: cannot remove the older "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(In("stuck/Trend.DSF")));  // nothing read, nothing written
}

// What a killed route upload or recorder upload leaves, an empty or cut file under a name lmr
// writes, is a BAD file, not one passed over.
TEST_F(Manifest, FilesNamedAsOursThatDoNotParseAreBad) {
    fs::create_directory(In("files"));
    for (const char* name : {"route.lrm", "route.lrf", "Trend.DSF", "Ensayo#1.ODM", "cut.LRM"}) {
        SCOPED_TRACE(name);
        Put(In("files/") + name, name[0] == 'c' ? "LR" : "");
        const LmrRun run = RunLmr({"verify", In("files/") + name});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(Has(run.out, "BAD  " + In("files/") + name + ": ")) << run.out;
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
