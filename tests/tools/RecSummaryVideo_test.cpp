// movani-rec's summary and video export over a recording of each format,
// run as a person runs the tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "LoopbackSession.h"
#include "TempDir.h"
#include "framegen/Frames.h"

namespace {

// The size and frame count go into the recording and into the expected texts alike, so both follow
// a change here.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 4;

// The two names can differ: hermon16 is a generator format, while the summary shows its encoding
// as hermon.
struct Case {
    const char* format;  // of movani-framegen
    const char* shown;   // as the summary names its encoding
};

const Case kCases[] = {
    {"ast2100", "ast2100 (87)"}, {"aspeed-jpeg", "aspeed-jpeg (88)"}, {"hermon16", "hermon (89)"},
    {"yarkon", "yarkon (96)"},   {"pilot3", "pilot3 (97)"},
};

// Keeps a path with spaces together as one word of the shell command.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Runs `command` with both outputs into `output`; the exit status.
int RunShell(const std::string& command, const TempDir& dir, std::string& output) {
    // std::system returns only a status, so the text goes through a file in `dir`, overwritten by
    // each run.
    const std::string out = dir.file("run.out");
    // Output is redirected first and errors are then sent to the same place; in the other order
    // the errors would miss the file.
    const int rc = std::system((command + " >" + Quoted(out) + " 2>&1").c_str());
    // Cleared before the file is opened, so the text of an earlier run cannot pass for this one.
    output.clear();
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) output.push_back(static_cast<char>(ch));
        std::fclose(f);
    }
    // This is the raw status of std::system, not the exit code: on Linux an exit code of 2 arrives
    // as 512. Comparing it with 0 works directly; other codes need WEXITSTATUS.
    return rc;
}

// Writes the update messages back to back, with nothing before, between or after them, and returns
// the path. The seeds run from 1 to kFrames, one for each record.
std::string MakeRecording(const Case& c, const TempDir& dir) {
    testctl::Bytes file;
    for (uint32_t seed = 1; seed <= kFrames; ++seed) {
        // Dereferenced unchecked: `c.format` must be a name the generator knows, at a size it
        // accepts.
        testctl::Bytes payload = *framegen::EncodePayload(c.format, kWidth, kHeight, seed);
        // One rectangle at 0,0 covers the whole picture, and the length field matches the payload.
        testctl::Bytes m = UpdateMessage(0, 0, kWidth, kHeight, static_cast<uint32_t>(framegen::EncodingOf(c.format)),
                                         0, static_cast<uint32_t>(payload.size()), payload);
        file.insert(file.end(), m.begin(), m.end());
    }
    const std::string path = dir.file(std::string(c.format) + ".rec");
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

bool HaveVideoTools() {
    // `command -v` succeeds only for a command that the shell finds, and both are needed: ffprobe
    // reads back the exported video.
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

class RecEachFormat : public ::testing::TestWithParam<Case> {};

// Checks the summary first and the video after it, both made from the same recording, so a machine
// without the video tools still tests the summary.
TEST_P(RecEachFormat, SummaryCountsAndVideoHoldsEveryRecordAtTheChosenRate) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string rec = MakeRecording(c, dir);
    std::string out;
    // Fatal, as the searches below mean nothing when the tool failed; its output is shown with the
    // failure.
    ASSERT_EQ(RunShell(Quoted(MOVANI_REC_BINARY) + " info " + Quoted(rec) + " --summary", dir, out), 0) << out;
    EXPECT_NE(out.find(std::to_string(kFrames) + " records, "), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(c.shown) + " "), std::string::npos) << out;
    EXPECT_NE(out.find("resolution " + std::to_string(kWidth) + "x" + std::to_string(kHeight)), std::string::npos)
        << out;
    // One line per encoding, not one per record.
    EXPECT_EQ(out.find("index"), std::string::npos) << out;
    // GTEST_SKIP returns from the test, which is then reported as skipped although the checks
    // above have run.
    if (!HaveVideoTools()) GTEST_SKIP() << "ffmpeg is not installed: the video export is not tried";
    const std::string mp4 = dir.file("out.mp4");
    ASSERT_EQ(RunShell(Quoted(MOVANI_REC_BINARY) + " export " + Quoted(rec) + " --video " + Quoted(mp4) + " --fps 12", dir,
                  out),
              0)
        << out;
    // -count_frames makes ffprobe read the stream and count its frames, so the number does not
    // rest on what the file's header claims.
    ASSERT_EQ(RunShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                  "stream=nb_read_frames,r_frame_rate,width,height -of csv=p=0 " + Quoted(mp4),
                  dir, out),
              0)
        << out;
    // The whole text must be "64,48,12/1,4" and a line end. The fields come in ffprobe's own
    // order, not in the order asked for, and since errors land in the same output, a stray message
    // fails the comparison too.
    EXPECT_EQ(out, std::to_string(kWidth) + "," + std::to_string(kHeight) + ",12/1," + std::to_string(kFrames) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, RecEachFormat, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = i.param.format;
                             // Turns dashes into underscores, which GoogleTest requires in a
                             // parameter name.
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST(RecCommandLine, FaultsAreNamedAndEmptyFilesSaidToBeEmpty) {
    TempDir dir;
    const std::string empty = dir.file("empty.rec");
    // Opening for writing and closing at once leaves a file of zero bytes.
    std::fclose(std::fopen(empty.c_str(), "wb"));
    const std::string tool = Quoted(MOVANI_REC_BINARY);
    // `says` need only occur somewhere in the output, so a row can give just the telling part of a
    // message.
    struct Row {
        std::string args;
        int exit;
        std::string says;
    };
    // The rows expect 0 for help and version, 1 for a file without records and 2 for a wrong
    // command line. Those that join the empty file with a bad argument expect 2, so the argument
    // fault must win over the empty file. The misspelled --sumary is deliberate.
    const Row rows[] = {
        {"--help", 0, "usage: movani-rec info FILE [--summary]"},
        {"--version", 0, "movani-rec "},
        {"info " + Quoted(empty), 1, "is empty: it holds no record"},
        {"info " + Quoted(empty) + " --sumary", 2, "unknown argument --sumary"},
        {"export " + Quoted(empty) + " --every x " + Quoted(dir.file("d")), 2, "--every takes a number"},
        {"export " + Quoted(empty) + " --video", 2, "--video needs a value"},
        {"export " + Quoted(empty), 2, "needs a folder DIR or --video"},
        {"export " + Quoted(empty) + " " + Quoted(dir.file("d")) + " --fps 5", 2, "--fps goes with --video"},
        {"frobnicate", 2, "unknown command frobnicate"},
    };
    for (const Row& r : rows) {
        std::string out;
        const int rc = RunShell(tool + " " + r.args, dir, out);
        // WEXITSTATUS means something only after a normal exit, so a tool killed by a signal is
        // caught here.
        EXPECT_TRUE(WIFEXITED(rc)) << r.args;
        // The arguments are printed with each failure, because all rows share these lines.
        EXPECT_EQ(WEXITSTATUS(rc), r.exit) << r.args << "\n" << out;
        EXPECT_NE(out.find(r.says), std::string::npos) << r.args << "\n" << out;
    }
}

}  // namespace
