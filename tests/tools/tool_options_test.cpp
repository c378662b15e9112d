// The command line of every tool, run in an empty working folder: --help and
// --version answer and write nothing, wherever they stand; an unknown option
// is refused with the tool's failure status; what looks like an option is
// never taken as a file to write. cadenza-demo once wrote its project into a
// file named "--help". And cadenza-genwave as scripts run it: its status and
// standard error (empty when all went well) say what it did, signals its
// starter ignored stay ignored, one seed repeats the random bits.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ProgramInfo.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/SimFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaveFileCheck.h"

namespace {

// A project of one pulse (P, ID 1) and the sequences given.
#define PROJECT(sequences)                                                                        \
  "<TV_CZ_DB><PULSE_DB><PULSE name=\"P\" id=\"1\"/></PULSE_DB><SEQUENCE_DB>" sequences \
  "</SEQUENCE_DB></TV_CZ_DB>"
// "All": its entry 4 names a pulse the file does not hold.
constexpr const char* kLostEntry =
    PROJECT("<SEQUENCE name=\"All\" id=\"1\"><Entry1 pid=\"1\" rep=\"1\"/><Entry2 pid=\"1\" rep=\"1\"/>"
            "<Entry3 pid=\"1\" rep=\"1\"/><Entry4 pid=\"77\" rep=\"1\"/></SEQUENCE>");
// Two sequences named "Search" (the first asks for a report), each into
// its relative file.
constexpr const char* kTwins = PROJECT(
    "<SEQUENCE name=\"Search\" id=\"1\"><Entry1 pid=\"1\" rep=\"1\"/><WvFile>Waveforms\\S.wv</WvFile>"
    "<report state=\"1\" RepFile=\"r.txt\"/></SEQUENCE>"
    "<SEQUENCE name=\"Search\" id=\"2\"><Entry1 pid=\"1\" rep=\"2\"/><WvFile>Waveforms\\S.wv</WvFile></SEQUENCE>");
// "R": a pulse of each of two plug-ins, each with 112 random data bits.
constexpr const char* kRandomBits =
    "<TV_CZ_DB><PULSE_DB>"
    "<PULSE name=\"Sky\" id=\"1\"><OnPeriod time=\"130e-6\" mod=\"ext\" extname=\"Skywhisk\"/>"
    "<BlankPeriod time=\"10e-6\"/><DSrc1 type=\"2\" srcid=\"0\" bits=\"112\"/></PULSE>"
    "<PULSE name=\"Reply\" id=\"2\"><OnPeriod time=\"130e-6\" mod=\"ext\" extname=\"Replyrun\"/>"
    "<BlankPeriod time=\"10e-6\"/><DSrc1 type=\"2\" srcid=\"0\" bits=\"112\"/></PULSE></PULSE_DB>"
    "<SEQUENCE_DB><SEQUENCE name=\"R\" id=\"1\"><Entry1 pid=\"1\" rep=\"1\"/><Entry2 pid=\"2\" rep=\"1\"/>"
    "</SEQUENCE></SEQUENCE_DB></TV_CZ_DB>";
constexpr const char* kBuilt = "Status: Waveform Creation Finished Successfully.";
constexpr const char* kRandomOut = "--project \"$D/p.prj\" --sequence R --out \"$D/out.wv\"";
// HOME as a read-only folder: a bind mount of its own in a mount namespace.
constexpr const char* kReadOnlyHome =
    "unshare -rm sh -c 'mount --bind \"$HOME\" \"$HOME\" && mount -o remount,bind,ro \"$HOME\" && exec \"$0\" \"$@\"'";

enum class Home { kFolder, kReadOnly, kFile };

struct OptionRow {
  const char* tool;      // in build/tools, or "cadenza-sim"
  const char* args;      // shell words; $D is a folder of the row's own, outside the working folder
  int status;            // the exit status
  const char* shows;     // a part of standard output (status 0: standard error stays empty), else of standard error
  const char* writes;    // the one file the run leaves in the working folder, "" for none
  const char* project = nullptr;  // the text of $D/p.prj
  const char* before = "";        // shell words before the tool: its environment, a wrapper
  int pester = 0;        // a signal sent to the tool every 10 ms while it runs, a background job of the shell
  Home home = Home::kFolder;  // HOME: an empty folder, the same read-only, or a file
  int sameSamples = 0;   // $D/out.wv's samples against the row before: 1 the same, -1 others
};

const OptionRow kRows[] = {
    {"cadenza-demo", "--help", 0, "usage: cadenza-demo FILE.prj\n", ""},
    {"cadenza-demo", "out.prj --version", 0, "cadenza-demo ", ""},
    {"cadenza-demo", "--bogus", 2, "cadenza-demo: unknown option '--bogus'", ""},
    {"cadenza-demo", "out.prj -o", 2, "unknown option '-o'", ""},
    {"cadenza-demo", "", 2, "missing the project file", ""},
    {"cadenza-demo", "out.prj", 0, "", "out.prj"},
    {"cadenza-demo", "./-x.prj", 0, "", "-x.prj"},
    {"cadenza-genwave", "--version", 0, "cadenza-genwave ", ""},
    {"cadenza-genwave", "--project p.prj --sequence S --out --help", 0, "usage: cadenza-genwave --project", ""},
    {"cadenza-genwave", "--project p.prj --sequence S --out -o.wv", 1, "option '--out' needs a file name, not '-o.wv'",
     ""},
    {"cadenza-genwave", "--project --sequence S", 1, "option '--project' needs a file name, not '--sequence'", ""},
    {"cadenza-genwave", "--bogus x", 1, "unknown option '--bogus'", ""},
    // Random data bits: one seed gives one waveform, another seed another.
    {.tool = "cadenza-genwave", .args = kRandomOut, .status = 0, .shows = kBuilt, .writes = "",
     .project = kRandomBits, .before = "CADENZA_RANDOM_SEED=7"},
    {.tool = "cadenza-genwave", .args = kRandomOut, .status = 0, .shows = kBuilt, .writes = "",
     .project = kRandomBits, .before = "CADENZA_RANDOM_SEED=7", .sameSamples = 1},
    {.tool = "cadenza-genwave", .args = kRandomOut, .status = 0, .shows = kBuilt, .writes = "",
     .project = kRandomBits, .before = "CADENZA_RANDOM_SEED=8", .sameSamples = -1},
    // Under nohup and as a script's background job (SIGINT ignored), the
    // hang-up and Ctrl-C of the terminal leave the build whole.
    {.tool = "cadenza-genwave", .args = kRandomOut, .status = 0, .shows = kBuilt, .writes = "",
     .project = kRandomBits, .before = "trap '' HUP; CADENZA_RANDOM_SEED=8 nohup </dev/null", .pester = SIGHUP,
     .sameSamples = 1},
    {.tool = "cadenza-genwave", .args = kRandomOut, .status = 0, .shows = kBuilt, .writes = "",
     .project = kRandomBits, .before = "CADENZA_RANDOM_SEED=8", .pester = SIGINT, .sameSamples = 1},
    // Nothing built without what the load left out, nor by a guess.
    {.tool = "cadenza-genwave", .args = "--project \"$D/p.prj\" --sequence All --out \"$PWD/all.wv\"", .status = 1,
     .shows = "*** Sequence 'All': entry 4 names pulse ID 77, which the file does not hold.", .writes = "",
     .project = kLostEntry},
    {.tool = "cadenza-genwave", .args = "--project \"$D/p.prj\" --sequence Search --out \"$PWD/s.wv\"", .status = 1,
     .shows = "*** --sequence 'Search' fits 2 sequences of the project: #1 'Search', #2 'Search'.", .writes = "",
     .project = kTwins},
    {.tool = "cadenza-genwave", .args = "--project \"$D/p.prj\" --sequence '#2' --out \"$PWD/s.wv\"", .status = 0,
     .shows = "REP:2)", .writes = "s.wv", .project = kTwins},
    // A clean run into the home of a working folder without settings.ini:
    // the default home and the report left out are said on standard output.
    {.tool = "cadenza-genwave", .args = "--project \"$D/p.prj\" --sequence '#1'", .status = 0,
     .shows = "No report for sequence 'Search': it asks for the text report 'r.txt'", .writes = "",
     .project = kTwins},
    // A home that cannot be made fails with its reason; nothing lands in
    // the working folder instead.
    {.tool = "cadenza-genwave", .args = "--project \"$D/p.prj\" --sequence '#2'", .status = 1,
     .shows = "/home/Cadenza/': Read-only file system.", .writes = "", .project = kTwins, .before = kReadOnlyHome,
     .home = Home::kReadOnly},
    {.tool = "cadenza-genwave", .args = "--project \"$D/p.prj\" --sequence '#2'", .status = 1,
     .shows = "/home/Cadenza/': Not a directory.", .writes = "", .project = kTwins, .home = Home::kFile},
    {.tool = "cadenza-genwave", .args = "--project \"$D/p.prj\" --sequence '#2'", .status = 1,
     .shows = "/none': No such file or directory.", .writes = "", .project = kTwins, .before = "TMPDIR=\"$D/none\""},
    {"cadenza-sim", "--port 0 --version", 0, "cadenza-sim ", ""},
    {"cadenza-sim", "--port 0 --journal -j.txt", 2, "option '--journal' needs a file name, not '-j.txt'", ""},
    {"cadenza-sim", "--port 0 --journal --help", 0, "usage: cadenza-sim --port N", ""},
};

TEST(ToolOptions, HelpVersionAndUnknownOptionsWriteNothing) {
  std::string ignored;
  const bool mountNamespaces = cz::test::RunShell("unshare -rm true 2>/dev/null", &ignored) == 0;
  std::vector<int16_t> lastSamples;
  for (const OptionRow& row : kRows) {
    SCOPED_TRACE(std::string(row.before) + " " + row.tool + " " + row.args);
    if (row.home == Home::kReadOnly && !mountNamespaces) {
      std::printf("[ SKIPPED  ] %s %s: no mount namespace here\n", row.tool, row.args);
      continue;
    }
    cz::test::TempDir dir;
    const std::string work = dir.File("work"), err = dir.File("err"), home = dir.File("home");
    std::filesystem::create_directories(work);
    if (row.home == Home::kFile) {
      ASSERT_TRUE(cz::test::WriteFileBytes(home, "a file"));
    } else {
      std::filesystem::create_directories(home);
    }
    if (row.project != nullptr) {
      ASSERT_TRUE(cz::test::WriteFileBytes(dir.File("p.prj"), row.project));
    }
    const std::string exe = std::string(row.tool) == "cadenza-sim" ? cz::test::SimExecutablePath()
                                                                   : cz::test::BuildDir() + "/tools/" + row.tool;
    std::string run = std::string(row.before) + " '" + exe + "' " + row.args + " 2>'" + err + "'";
    if (row.pester != 0)
      run = run + " & p=$!; for i in $(seq 30); do kill -" + std::to_string(row.pester) +
            " $p 2>/dev/null; sleep 0.01; done; wait $p";
    std::string out;
    const int status = cz::test::RunShell(
        "cd '" + work + "' && export HOME='" + home + "' D='" + dir.path() + "' && " + run, &out);
    const std::string errText = cz::test::ReadFileBytes(err);
    EXPECT_EQ(status, row.status) << out << errText;
    if (row.status != 0) {
      EXPECT_NE(errText.find(row.shows), std::string::npos) << errText;
    } else if (std::string(row.args).find("--version") != std::string::npos) {
      EXPECT_EQ(out, std::string(row.tool) + " " + cz::ProgramVersion() + "\n");
    } else {
      EXPECT_NE(out.find(row.shows), std::string::npos) << out;
      EXPECT_EQ(errText, "");
    }
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(work)) left += e.path().filename().string();
    EXPECT_EQ(left, row.writes);
    if (row.project == kRandomBits) {
      const cz::test::ParsedWave wave = cz::test::ParseWaveFile(dir.File("out.wv"));
      EXPECT_TRUE(wave.ok);
      if (row.sameSamples != 0) {
        EXPECT_EQ(wave.ok && wave.i == lastSamples, row.sameSamples > 0);
      }
      lastSamples = wave.i;
    }
  }
}

}  // namespace
