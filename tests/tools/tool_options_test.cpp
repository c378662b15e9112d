// The command line of every tool, run in an empty working folder: --help and
// --version answer and write nothing, wherever they stand; an unknown option
// is refused with the tool's failure status; what looks like an option is
// never taken as a file to write. cadenza-demo once wrote its project into a
// file named "--help". And cadenza-genwave as scripts run it: its status and
// standard error (empty when all went well) say what it did, a signal its
// starter ignored stays ignored, one seed repeats its random data bits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/ProgramInfo.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/SimFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaveFileCheck.h"

namespace {

// cadenza-genwave's projects: pulse P, two sequences named "Search" (the
// first asks for a report), "All", whose entry 2 names a pulse the file
// lacks, and "N" of pulse N, whose time is no number; "R" of two plug-in
// pulses with 112 random data bits each.
constexpr const char* kProject =
    "<TV_CZ_DB><PULSE_DB><PULSE name=\"P\" id=\"1\"/><PULSE name=\"N\" id=\"2\"><OnPeriod time=\"nan\"/></PULSE>"
    "</PULSE_DB><SEQUENCE_DB><SEQUENCE name=\"Search\" id=\"1\">"
    "<Entry1 pid=\"1\" rep=\"1\"/><WvFile>Waveforms\\S.wv</WvFile><report state=\"1\" RepFile=\"r.txt\"/></SEQUENCE>"
    "<SEQUENCE name=\"Search\" id=\"2\"><Entry1 pid=\"1\" rep=\"2\"/><WvFile>Waveforms\\S.wv</WvFile></SEQUENCE>"
    "<SEQUENCE name=\"All\" id=\"3\"><Entry1 pid=\"1\" rep=\"1\"/><Entry2 pid=\"77\" rep=\"1\"/></SEQUENCE>"
    "<SEQUENCE name=\"N\" id=\"4\"><Entry1 pid=\"2\" rep=\"1\"/></SEQUENCE>"
    "</SEQUENCE_DB></TV_CZ_DB>";
constexpr const char* kRandomBits =
    "<TV_CZ_DB><PULSE_DB><PULSE name=\"S\" id=\"1\"><OnPeriod time=\"130e-6\" mod=\"ext\" extname=\"Skywhisk\"/>"
    "<BlankPeriod time=\"1e-5\"/><DSrc1 type=\"2\" srcid=\"0\" bits=\"112\"/></PULSE><PULSE name=\"R\" id=\"2\">"
    "<OnPeriod time=\"130e-6\" mod=\"ext\" extname=\"Replyrun\"/><BlankPeriod time=\"1e-5\"/><DSrc1 type=\"2\" "
    "srcid=\"0\" bits=\"112\"/></PULSE></PULSE_DB><SEQUENCE_DB><SEQUENCE name=\"R\" id=\"1\"><Entry1 pid=\"1\" "
    "rep=\"1\"/><Entry2 pid=\"2\" rep=\"1\"/></SEQUENCE></SEQUENCE_DB></TV_CZ_DB>";
#define ARGS(sequence) "--project \"$D/p.prj\" --sequence " sequence
constexpr const char* kRandom = ARGS("R --out \"$D/out.wv\"");
constexpr const char* kBuilt = "Status: Waveform Creation Finished Successfully.";
// HOME read-only: a bind mount of its own in a mount namespace.
constexpr const char* kReadOnlyHome =
    "unshare -rm sh -c 'mount --bind \"$HOME\" \"$HOME\" && mount -o remount,bind,ro \"$HOME\" && exec \"$0\" \"$@\"' %s";
// The signal every 10 ms to the tool, a background job of the shell, while it runs.
#define PESTERED(sig) " & p=$!; for i in $(seq 30); do kill -" #sig " $p; sleep 0.01; done 2>/dev/null; wait $p"
// SIGTERM 0.3 s after the start; SIGKILL when the tool still runs 2 s later.
#define TERMINATED " & p=$!; sleep 0.3; kill $p; for i in $(seq 40); do kill -0 $p 2>/dev/null || break; sleep 0.05; " \
                   "done; kill -9 $p 2>/dev/null; wait $p"

struct OptionRow {
  const char* tool;      // in build/tools, or "cadenza-sim"
  const char* args;      // shell words; $D is a folder of the row's own
  int status;            // the exit status
  const char* shows;     // a part of standard output, whose standard error stays empty; of standard error when status != 0
  const char* writes;    // the one file the run leaves in the working folder, "" for none
  const char* project = nullptr;  // the text of $D/p.prj
  const char* shell = "%s";       // the shell's command, %s the tool's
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
    {"cadenza-genwave", kRandom, 0, kBuilt, "", kRandomBits, "CADENZA_RANDOM_SEED=7 %s"},
    {"cadenza-genwave", kRandom, 0, kBuilt, "", kRandomBits, "CADENZA_RANDOM_SEED=7 %s", 1},
    {"cadenza-genwave", kRandom, 0, kBuilt, "", kRandomBits, "CADENZA_RANDOM_SEED=8 %s", -1},
    {"cadenza-genwave", kRandom, 0, kBuilt, "", kRandomBits,
     "trap '' HUP; CADENZA_RANDOM_SEED=8 nohup %s </dev/null" PESTERED(HUP), 1},
    {"cadenza-genwave", kRandom, 0, kBuilt, "", kRandomBits, "CADENZA_RANDOM_SEED=8 %s" PESTERED(INT), 1},
    {"cadenza-genwave", ARGS("'#2'"), 1, "CADENZA_RANDOM_SEED '12x' is no whole number", "", kProject,
     "CADENZA_RANDOM_SEED=12x %s"},
    {"cadenza-genwave", ARGS("All"), 1, "'All': entry 2 names pulse ID 77, which the file does not hold.", "", kProject},
    {"cadenza-genwave", ARGS("N"), 1, "Pulse 'N': OnPeriod time is not a finite number ('nan')", "", kProject},
    {"cadenza-genwave", ARGS("Search"), 1, "fits 2 sequences of the project: #1 'Search', #2 'Search'.", "", kProject},
    {"cadenza-genwave", ARGS("'#2' --out \"$PWD/a.wv\""), 0, "REP:2)", "a.wv", kProject},
    {"cadenza-genwave", ARGS("'#1'"), 0, "No report for sequence 'Search'", "", kProject},
    {"cadenza-genwave", ARGS("'#2'"), 1, "/home/Cadenza/': Read-only file system.", "", kProject, kReadOnlyHome},
    {"cadenza-genwave", ARGS("'#2'"), 1, "p.prj/Cadenza/': Not a directory.", "", kProject, "HOME=\"$D/p.prj\" %s"},
    {"cadenza-genwave", ARGS("'#2'"), 1, "/none': No such file or directory.", "", kProject, "TMPDIR=\"$D/none\" %s"},
    // A project that is a device, a pipe or larger than any project is
    // refused at once, never waited on; the project is never the output.
    {"cadenza-genwave", "--project /dev/zero --sequence S", 1,
     "*** Cannot load project '/dev/zero': it is not a regular file (a folder, device or pipe).", ""},
    {"cadenza-genwave", "--project \"$D/fifo.prj\" --sequence S", 1,
     "fifo.prj': it is not a regular file (a folder, device or pipe).", "", nullptr, "mkfifo \"$D/fifo.prj\" && %s"},
    {"cadenza-genwave", "--project \"$D/big.prj\" --sequence S", 1,
     "big.prj': it is 17179869185 bytes, more than the 17179869184 bytes of the largest project.", "", nullptr,
     "truncate -s 17179869185 \"$D/big.prj\" && %s"},
    {"cadenza-genwave", ARGS("'#2' --out \"$D/p.prj\""), 1, "p.prj': it is the project file '", "", kProject},
    // A signal while the largest project is copied ends the copy.
    {"cadenza-genwave", "--project \"$D/big.prj\" --sequence S", 143, "*** User break.", "", nullptr,
     "truncate -s 17179869184 \"$D/big.prj\" && %s" TERMINATED},
    {"cadenza-sim", "--port 0 --version", 0, "cadenza-sim ", ""},
    {"cadenza-sim", "--port 0 --journal -j.txt", 2, "option '--journal' needs a file name, not '-j.txt'", ""},
    {"cadenza-sim", "--port 0 --journal --help", 0, "usage: cadenza-sim --port N", ""},
};

TEST(ToolOptions, HelpVersionAndUnknownOptionsWriteNothing) {
  std::string out;
  const bool namespaces = cz::test::RunShell("unshare -rm true 2>/dev/null", &out) == 0;
  std::vector<int16_t> last;
  for (const OptionRow& row : kRows) {
    SCOPED_TRACE(std::string(row.shell) + ": " + row.tool + " " + row.args);
    if (row.shell == kReadOnlyHome && !namespaces) continue;  // no mount namespace here
    cz::test::TempDir dir;
    const std::string work = dir.File("work"), err = dir.File("err");
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(dir.File("home"));
    if (row.project != nullptr) {
      ASSERT_TRUE(cz::test::WriteFileBytes(dir.File("p.prj"), row.project));
    }
    const std::string exe = std::string(row.tool) == "cadenza-sim" ? cz::test::SimExecutablePath()
                                                                   : cz::test::BuildDir() + "/tools/" + row.tool;
    std::string run = row.shell;
    run.replace(run.find("%s"), 2, "'" + exe + "' " + row.args + " 2>'" + err + "'");
    const int status = cz::test::RunShell(
        "cd '" + work + "' && export HOME='" + dir.File("home") + "' D='" + dir.path() + "' && " + run, &out);
    const std::string errText = cz::test::ReadFileBytes(err);
    EXPECT_EQ(status, row.status) << out << errText;
    if (row.status != 0)
      EXPECT_NE(errText.find(row.shows), std::string::npos) << errText;
    else if (std::string(row.args).find("--version") != std::string::npos)
      EXPECT_EQ(out, std::string(row.tool) + " " + cz::ProgramVersion() + "\n");
    else
      EXPECT_TRUE(out.find(row.shows) != std::string::npos && errText.empty()) << out << errText;
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(work)) left += e.path().filename().string();
    EXPECT_EQ(left, row.writes);
    if (row.project == kRandomBits) {
      const std::vector<int16_t> samples = cz::test::ParseWaveFile(dir.File("out.wv")).i;
      EXPECT_TRUE(!samples.empty() && (row.sameSamples == 0 || (samples == last) == (row.sameSamples > 0)));
      last = samples;
    }
  }
}

}  // namespace
