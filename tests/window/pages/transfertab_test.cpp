// Transfer tab: the file-name rules, the redraw of the page by the
// instrument's capabilities, and transfers against the simulator.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/ExitRequest.h"
#include "window/panels/PanelIds.h"
#include "model/Settings.h"
#include "instrument/Identify.h"
#include "instrument/InstrumentTransfer.h"
#include "window/pages/TransferTab.h"
#include "window/toolkit/TestDriver.h"
#include "tests/instrument/InstrumentTestSupport.h"
#include "tests/support/SimFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TransferSettings.h"
#include "window/panels/main/TransferPage.h"

namespace {

using cz::test::SimFixture;
using cz::test::SimOptions;
using cz::test::TempDir;

std::string WithWv(const std::string& path) {
  char buffer[256] = "";
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  return TransferTab_WithWvExtension(buffer, sizeof buffer) ? std::string(buffer) : std::string("<refused>");
}

// Joins the two directories as the LinkedDirectory test shows. A project directory that starts at
// a root or a drive is used alone, without its trailing separator. A relative one is put under the
// default directory. The unixPaths flag picks '/' or '\\' as the separator. An output of 256 bytes
// covers every name used here.
std::string Linked(const char* projectDir, const char* defaultDir, bool unixPaths) {
  char out[256] = "";
  TransferTab_LinkedDirectory(projectDir, defaultDir, unixPaths, out, sizeof out);
  return out;
}

TEST(TransferNames, WvExtensionRule) {
  EXPECT_EQ(WithWv("/tmp/wave"), "/tmp/wave.wv");
  // The extension is matched without regard to case, so ".WV" and ".Wv" are kept as they are and
  // nothing is added.
  EXPECT_EQ(WithWv("/tmp/wave.WV"), "/tmp/wave.WV");
  EXPECT_EQ(WithWv("/tmp/Wave.Wv"), "/tmp/Wave.Wv");
  EXPECT_EQ(WithWv("x"), "x.wv");
  EXPECT_EQ(WithWv("D:\\waves\\x"), "D:\\waves\\x.wv");
  // Any other extension is kept, and ".wv" is added after it.
  EXPECT_EQ(WithWv("/tmp/a.bin"), "/tmp/a.bin.wv");
  // Extending past the 256-byte field is refused, never cut.
  EXPECT_EQ(WithWv(std::string(253, 'a')), "<refused>");
  // The 252 'a' plus ".wv" make 255 characters, and the terminator brings this to the full 256
  // bytes. With 253 'a' the result would need 257 bytes, so it is refused.
  EXPECT_EQ(WithWv(std::string(252, 'a')), std::string(252, 'a') + ".wv");
}

TEST(TransferNames, LinkedDirectory) {
  // An absolute project directory ignores the default and drops its trailing separator.
  EXPECT_EQ(Linked("/hdd/waves/", "/var/user/", true), "/hdd/waves");
  // A relative project directory is joined under the default, whose own separator is not doubled.
  EXPECT_EQ(Linked("waves/", "/var/user/", true), "/var/user/waves");
  EXPECT_EQ(Linked("D:\\waves\\", "D:\\", false), "D:\\waves");
  EXPECT_EQ(Linked("waves", "D:\\", false), "D:\\waves");
  // Empty inputs give an empty result rather than a lone separator.
  EXPECT_EQ(Linked("", "", false), "");
}

// A minimal waveform file whose header gives the clock.
std::string WaveFile(const TempDir& dir, const char* name, double clock) {
  // The header carries the clock with one decimal (printf writes NaN as "nan"), a sample count of
  // 2 and a block of eight filler bytes closed by '}'. The cut-short test depends on that layout.
  const std::string path = dir.File(name);
  char header[128];
  std::snprintf(header, sizeof header, "{TYPE: Kaldra-WV,0}{CLOCK: %.1f}{SAMPLES: 2}{WAVEFORM-9:#", clock);
  EXPECT_TRUE(cz::test::WriteFileBytes(path, std::string(header) + std::string(8, '\x10') + "}"));
  return path;
}

class TransferTabTest : public cz::test::InstrumentTest {
 protected:
  // The base SetUp runs first so the instrument test support is ready before the panel is built.
  // Capabilities and g_Settings are reset to defaults so that no test sees another's changes to
  // these globals.
  void SetUp() override {
    InstrumentTest::SetUp();
    TAB_INSTR = BuildTransferPanel(0);
    ASSERT_GT(TAB_INSTR, 0);
    ResetInstrumentCapabilities();
    AppSettings fresh;
    g_Settings = fresh;
  }
  void TearDown() override {
    // TAB_INSTR is a global handle and is cleared so that a later test cannot reach a panel from
    // this one.
    TAB_INSTR = 0;
    InstrumentTest::TearDown();
  }
  static int Dimmed(int control) {
    // Starts at -1 so that a read that writes nothing shows up as neither dimmed (1) nor enabled
    // (0).
    int dimmed = -1;
    GetCtrlAttribute(TAB_INSTR, control, ATTR_DIMMED, &dimmed);
    return dimmed;
  }
  static std::string Caption(int control) {
    char text[64] = "";
    GetCtrlAttribute(TAB_INSTR, control, ATTR_LABEL_TEXT, text, sizeof text);
    return text;
  }
  void StartSim(const char* model, const char* options = "", std::vector<std::string> faults = {}) {
    SimOptions opt;
    opt.model = model;
    opt.options = options;
    opt.faults = std::move(faults);
    // The simulator is reached through a raw socket resource. Select is pointed at it so every
    // call that opens g_Settings.Select talks to this simulator.
    opt.vxi11 = false;
    ASSERT_TRUE(sim_.Start(opt)) << sim_.Error();
    g_Settings.Select = sim_.SocketResource();
  }
  // Path A "load/run" of `local` into its linked name under D:\, with
  // frequency, level and RF ON set, on the simulator identified anew.
  void SetPathALoadRunWithRf(const std::string& local) {
    // Identification must succeed first. RfPathA is then forced to 1, because the tests call this
    // for option sets that may not list an RF path. BBModeA 2 is "load/run", per the caption cycle
    // ignore(0) → load(1) → load/run(2).
    char info[kIdentifyInfoSize] = "";
    ASSERT_EQ(IdentifyInstrument(g_Settings.Select.c_str(), info, sizeof info), 1);
    InstrumentCapabilities.RfPathA = 1;
    g_Settings.BBModeA = 2;
    g_Settings.BBLinkFA = 1;
    g_Settings.RFSetFA = 1;
    g_Settings.RFSetLA = 1;
    g_Settings.RFStateA = 1;
    g_Settings.RFFreqA = 1.0;
    g_Settings.RFLevA = -20.0;
    g_Settings.Project.pathWin = "D:\\";
    RefreshTransferTab();
    // Recomputes the linked remote names from the local file. With pathWin "D:\\" the remote name
    // becomes "D:\\" followed by the local file's name.
    UpdateLinkedRemoteFiles(local.c_str(), "");
  }
  // "OUTP1:STAT?" asked over a session of its own.
  std::string RfStateA() const {
    // Uses session 1 so that session 0, which the upload opens and closes, is left alone. The
    // sentinel strings make a failed open or query fail the comparison visibly.
    if (VisaDev_Open(1, sim_.SocketResource().c_str()) != 1) return "<not open>";
    char state[32] = "";
    if (VisaDev_Query(1, "OUTP1:STAT?", state, sizeof state) != 1) std::snprintf(state, sizeof state, "<failed>");
    VisaDev_Close(1);
    return state;
  }
  std::vector<std::string> Received() const { return sim_.Received(); }
  bool Sent(const std::string& prefix) const {
    const std::vector<std::string> r = Received();
    // rfind(prefix, 0) == 0 is a starts-with test over every message the simulator received.
    return std::any_of(r.begin(), r.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }
  SimFixture sim_;
  TempDir dir_;
};

TEST_F(TransferTabTest, OnePathInstrumentFixesRoutingAndDimsPathB) {
  // With no samples for path B the instrument has one baseband path. The refresh must then
  // override the stored routing and mode values.
  InstrumentCapabilities.ArbSamplesB = 0;
  g_Settings.BBRoutingA = 2;
  g_Settings.BBRoutingB = 0;
  g_Settings.BBModeB = 2;
  g_Settings.RFSetFA = 1;
  RefreshTransferTab();
  int a = -1, b = -1;
  GetCtrlVal(TAB_INSTR, TAB_INSTR_RING_BBR_A, &a);
  GetCtrlVal(TAB_INSTR, TAB_INSTR_RING_BBR_B, &b);
  // The stored routing 2/0 is replaced by fixed values 0/1, and both rings are dimmed so the user
  // cannot change them.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(Dimmed(TAB_INSTR_RING_BBR_A), 1);
  EXPECT_EQ(Dimmed(TAB_INSTR_RING_BBR_B), 1);
  EXPECT_EQ(Dimmed(TAB_INSTR_CMD_BBMODE_B), 1);
  // The stored mode for path B is cleared, not just hidden, so an upload cannot act on the missing
  // path.
  EXPECT_EQ(g_Settings.BBModeB, 0);
  EXPECT_EQ(Caption(TAB_INSTR_CMD_BBMODE_B), "ignore");
  // Without RF sections the frequency and level flags keep the user's
  // choice, shown dimmed.
  EXPECT_EQ(g_Settings.RFSetFA, 1);
  EXPECT_EQ(Dimmed(TAB_INSTR_CB_SETFREQ_A), 1);
  EXPECT_EQ(Dimmed(TAB_INSTR_NUM_F_A), 1);
}

TEST_F(TransferTabTest, ModeButtonStepsAndLinkPairSetsTheFlag) {
  RefreshTransferTab();
  // Fresh settings start at "ignore", and an idle path has nothing to link, hence the dimmed link
  // box.
  EXPECT_EQ(Caption(TAB_INSTR_CMD_BBMODE_A), "ignore");
  EXPECT_EQ(Dimmed(TAB_INSTR_CB_LINK_A), 1);  // idle path
  const char* expected[] = {"load", "load/run", "ignore"};
  // Each click moves one step and the third wraps back to "ignore".
  for (const char* caption : expected) {
    ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_BBMODE_A), 1);
    EXPECT_EQ(Caption(TAB_INSTR_CMD_BBMODE_A), caption);
  }
  // One more click leaves the mode at "load", so the link boxes are active for the clicks below.
  UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_BBMODE_A);
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CB_LINK_A), 1);
  EXPECT_EQ(g_Settings.BBLinkFA, 1);
  // A linked name is computed, so the instrument-file field is dimmed; unlinking enables it for
  // typing.
  EXPECT_EQ(Dimmed(TAB_INSTR_STR_INSTRFILE_A), 1);
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CB_NLINK_A), 1);
  EXPECT_EQ(g_Settings.BBLinkFA, 0);
  EXPECT_EQ(Dimmed(TAB_INSTR_STR_INSTRFILE_A), 0);
  ASSERT_EQ(UiTest_EnterValue(TAB_INSTR, TAB_INSTR_STR_INSTRFILE_A, "D:\\typed.wv"), 1);
  EXPECT_EQ(g_Settings.RemoteFileA.str(), "D:\\typed.wv");
}

TEST_F(TransferTabTest, LinkedNamesFollowTheLocalFile) {
  g_Settings.BBLinkFA = 1;
  g_Settings.BBLinkFB = 0;
  // Path B is unlinked, so its typed name must survive every recomputation below.
  g_Settings.RemoteFileB = "kept";
  RefreshTransferTab();
  InstrumentCapabilities.UnixPaths = 1;
  g_Settings.Project.pathLin = "/hdd/waves/";
  UpdateLinkedRemoteFiles("/data/out/pulse.wv", "");
  EXPECT_EQ(g_Settings.RemoteFileA.str(), "/hdd/waves/pulse.wv");
  EXPECT_EQ(g_Settings.RemoteFileB.str(), "kept");
  g_Settings.Project.pathLin = "waves";
  // The second argument is the default directory that a relative project directory is placed
  // under.
  UpdateLinkedRemoteFiles("/data/out/pulse.wv", "/var/user/");
  EXPECT_EQ(g_Settings.RemoteFileA.str(), "/var/user/waves/pulse.wv");
  char shown[256] = "";
  GetCtrlVal(TAB_INSTR, TAB_INSTR_STR_LOCFILE, shown, sizeof shown);
  EXPECT_STREQ(shown, "/data/out/pulse.wv");
  // The separator style follows UnixPaths at the time of the call, not at the refresh.
  InstrumentCapabilities.UnixPaths = 0;
  g_Settings.Project.pathWin = "D:\\waves\\";
  UpdateLinkedRemoteFiles("/data/out/pulse.wv", "");
  EXPECT_EQ(g_Settings.RemoteFileA.str(), "D:\\waves\\pulse.wv");
}

TEST_F(TransferTabTest, ClockLimitIsCheckedBeforeAnythingIsSent) {
  StartSim("Kaldra");
  InstrumentCapabilities.Type = 1;
  // The limit is 100000000, so a clock of 100000001 exceeds it by one and must fail before any
  // data command.
  InstrumentCapabilities.MaxClock = 100000000;
  ASSERT_EQ(VisaDev_Open(0, g_Settings.Select.c_str()), 1);
  char remote[256] = "D:\\fast";
  char local[256] = "";
  std::snprintf(local, sizeof local, "%s", WaveFile(dir_, "fast.wv", 100000001.0).c_str());
  EXPECT_EQ(TransferWaveform(remote, local, 0, 1, 1, 1.0, 0.0, 0, 0, 0), 0);
  EXPECT_TRUE(Log().HasStatus("Error: Waveform Clock Rate Exceeds ARB Limit."));
  EXPECT_FALSE(Sent(":MMEM:DATA"));
  // A CLOCK tag that is no number is no clock within the limit.
  std::snprintf(local, sizeof local, "%s", WaveFile(dir_, "nanclock.wv", std::nan("")).c_str());
  Log().Clear();
  EXPECT_EQ(TransferWaveform(remote, local, 0, 1, 1, 1.0, 0.0, 0, 0, 0), 0);
  EXPECT_TRUE(Log().HasStatus("Error: Waveform Clock Rate Exceeds ARB Limit."));
  EXPECT_FALSE(Sent(":MMEM:DATA"));

  std::snprintf(local, sizeof local, "%s", WaveFile(dir_, "edge", 100000000.0).c_str());
  // Only "edge" exists on disk. The transfer appends ".wv" and looks for edge.wv, so the first
  // attempt cannot read the waveform information.
  std::snprintf(local, sizeof local, "%s", dir_.File("edge").c_str());  // sent as edge.wv
  EXPECT_EQ(TransferWaveform(remote, local, 2, 1, 1, 1.0, 0.0, 0, 0, 0), 0);
  EXPECT_TRUE(Log().HasStatus("Error: Cannot Read Waveform Information."));
  // Creates edge.wv at exactly the limit, which must pass: equality is allowed.
  WaveFile(dir_, "edge.wv", 100000000.0);
  Log().Clear();
  EXPECT_EQ(TransferWaveform(remote, local, 2, 1, 1, 1.0, 0.0, 0, 0, 0), 1) << Log().status.back();
  // The remote buffer is extended in place, so "D:\\fast" comes back with ".wv".
  EXPECT_STREQ(remote, "D:\\fast.wv");
  EXPECT_TRUE(Log().HasStatus("Transfer Complete."));
  EXPECT_TRUE(Sent("SOUR1:BB:ROUTE AB"));

  // The same file when one transfer carries fewer bytes than it holds.
  const std::size_t before = Received().size();
  // Sixteen bytes is smaller than the header alone, so the whole file cannot go in one transfer.
  // The limit is set back to 0 right after the call, before any assertion can end the test.
  VisaDev_SetMaxTransferBytes(16);
  EXPECT_EQ(TransferWaveform(remote, local, 2, 1, 1, 1.0, 0.0, 0, 0, 0), 0);
  VisaDev_SetMaxTransferBytes(0);
  EXPECT_EQ(Log().status.back(), "Error: Waveform Too Large for One Transfer.");
  // No new message reached the simulator, so the size check happens before the data command.
  EXPECT_EQ(Received().size(), before);

  // A file cut short (a power cut while it was written) is never sent: an
  // empty one, one cut inside its header, one cut inside its block.
  const std::string whole = cz::test::ReadFileBytes(WaveFile(dir_, "cut.wv", 1e6));
  // Keeping 0 bytes gives an empty file. Keeping 20 stops just past the 19-character TYPE tag,
  // inside the header. Dropping the last 3 removes two filler bytes and the closing brace, inside
  // the block.
  for (std::size_t keep : {std::size_t{0}, std::size_t{20}, whole.size() - 3}) {
    ASSERT_TRUE(cz::test::WriteFileBytes(dir_.File("cut.wv"), whole.substr(0, keep)));
    std::snprintf(local, sizeof local, "%s", dir_.File("cut.wv").c_str());
    Log().Clear();
    EXPECT_EQ(TransferWaveform(remote, local, 2, 1, 1, 1.0, 0.0, 0, 0, 0), 0);
    EXPECT_EQ(Log().status.back(), "Error: Waveform File 'cut.wv' Cut Short.") << keep;
    EXPECT_TRUE(Log().HasPrefix("*** Waveform file '" + dir_.File("cut.wv") + "' is cut short (")) << keep;
    EXPECT_EQ(Received().size(), before) << keep;
  }
}

TEST_F(TransferTabTest, FrequencyOnlySendsRfCommandsAndNoFile) {
  StartSim("Kaldra");
  InstrumentCapabilities.Type = 1;
  InstrumentCapabilities.RfPathA = 1;
  ASSERT_EQ(VisaDev_Open(0, g_Settings.Select.c_str()), 1);
  char remote[256] = "";
  char local[256] = "";
  // No file is given, and this call is expected to send only RF commands. The 2.5 appears as
  // "2.500000 GHz", so the frequency argument is taken in GHz.
  EXPECT_EQ(TransferWaveform(remote, local, 0, 1, 0, 2.5, -10.0, 1, 1, 0), 1);
  EXPECT_TRUE(Sent("SOUR1:FREQ:MODE CW"));
  EXPECT_TRUE(Sent("SOUR1:FREQ 2.500000 GHz"));
  // No level command is expected for this combination of flags even though a level is passed.
  EXPECT_FALSE(Sent("SOUR1:POW"));
  EXPECT_TRUE(Sent("OUTP1:STAT ON"));
  EXPECT_FALSE(Sent(":MMEM:DATA"));
}

// A failed step names itself on the status line and logs the reason the
// VISA layer kept beside its message.
TEST_F(TransferTabTest, FailedStepLogsItsReason) {
  char remote[256] = "";
  char local[256] = "";
  InstrumentCapabilities.Type = 1;
  InstrumentCapabilities.RfPathA = 1;
  // The fault is armed before the session opens, so the CW-mode step fails on the first attempt.
  // The logged line shows the failure as result '0'.
  StartSim("Kaldra", "", {"opc0@FREQ:MODE"});
  ASSERT_EQ(VisaDev_Open(0, g_Settings.Select.c_str()), 1);
  EXPECT_EQ(TransferWaveform(remote, local, 0, 1, 0, 2.5, -10.0, 1, 1, 0), 0);
  EXPECT_EQ(Log().status.back(), "Error: Cannot Set CW Mode.");
  // The status line names only the step; the log line adds the VISA layer's reason after it.
  EXPECT_TRUE(Log().Has("Error: Cannot Set CW Mode. ERROR : R Unexpected Result '0'"));
  // The session is closed before the simulator is restarted with a new fault, so the next open
  // gets a fresh connection.
  VisaDev_Close(0);

  Log().Clear();
  StartSim("Kaldra", "", {"drop@OUTP1:STAT"});
  ASSERT_EQ(VisaDev_Open(0, g_Settings.Select.c_str()), 1);
  EXPECT_EQ(TransferWaveform(remote, local, 0, 1, 0, 2.5, -10.0, 1, 1, 0), 0);
  // The "OFF" that follows the failed "ON" is lost the same way: the status
  // does not claim the output is off.
  EXPECT_EQ(Log().status.back(), "Error: Cannot Activate RF Signal. RF Output May Still Be On.");
  EXPECT_TRUE(Log().HasPrefix("Error: Cannot Activate RF Signal. ERROR : R ")) << Log().lines.back();
  // The simulator still records the OFF attempt even though its answer is lost, which is why the
  // status cannot claim the output is off.
  EXPECT_TRUE(Sent("OUTP1:STAT OFF"));
}

TEST_F(TransferTabTest, NerrinCommandsCarryNoPathDigit) {
  StartSim("Nerrin");
  // Type 11 uses command forms without the "1" after SOUR and OUTP, as the expected strings show.
  InstrumentCapabilities.Type = 11;
  InstrumentCapabilities.RfPathA = 1;
  ASSERT_EQ(VisaDev_Open(0, g_Settings.Select.c_str()), 1);
  char remote[256] = "";
  char local[256] = "";
  EXPECT_EQ(TransferWaveform(remote, local, 0, 1, 0, 1.0, -20.0, 0, 1, 1), 1);
  EXPECT_TRUE(Sent("SOUR:FREQ:MODE CW"));
  EXPECT_TRUE(Sent("SOUR:POW -20.000000 dBm"));
  EXPECT_TRUE(Sent("OUTP:STAT OFF"));
}

TEST_F(TransferTabTest, ModelWithoutUploadRouteReportsTheFailure) {
  StartSim("Quorra");
  ASSERT_EQ(VisaDev_Open(0, g_Settings.Select.c_str()), 1);
  char remote[256] = "/var/quorra/q.wv";
  char local[256] = "";
  std::snprintf(local, sizeof local, "%s", WaveFile(dir_, "q.wv", 1e6).c_str());
  // This model gives the upload no way through, so the transfer reports a generic failure and
  // never sends the data block.
  EXPECT_EQ(TransferWaveform(remote, local, 0, 1, 1, 1.0, 0.0, 0, 0, 0), 0);
  EXPECT_EQ(Log().status.back(), "Error: Transfer Failed.");
  EXPECT_FALSE(Sent(":MMEM:DATA"));
}

TEST_F(TransferTabTest, UploadButtonSendsTheLocalFileToLinkedPathA) {
  // The two options give waveform memory on both paths; without them the refresh clears the
  // baseband mode (see the no-path test).
  StartSim("Kaldra", "KLD-M64,KLD-M16");
  char info[kIdentifyInfoSize] = "";
  ASSERT_EQ(IdentifyInstrument(g_Settings.Select.c_str(), info, sizeof info), 1);
  // Mode 1 is "load": the file is stored without starting the waveform.
  g_Settings.BBModeA = 1;
  g_Settings.BBLinkFA = 1;
  g_Settings.Project.pathWin = "D:\\";
  RefreshTransferTab();
  UpdateLinkedRemoteFiles(WaveFile(dir_, "up.wv", 1e6).c_str(), "");
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  EXPECT_TRUE(Log().HasStatus("Transfer Complete."));
  EXPECT_EQ(g_Settings.RemoteFileA.str(), "D:\\up.wv");
  EXPECT_TRUE(Sent(":MMEM:DATA 'D:\\up.wv'"));
  // Path B had nothing to do and was not touched.
  EXPECT_FALSE(Sent("SOUR2:"));
  // The upload opens session 0 itself and closes it when done, and the button is enabled again
  // afterwards.
  EXPECT_EQ(VisaDev_IsOpen(0), 0);
  EXPECT_EQ(Dimmed(TAB_INSTR_CMD_UPLOAD), 0);
}

TEST_F(TransferTabTest, UploadBeforeAnyBuildSaysNoSourceFile) {
  StartSim("Kaldra", "KLD-M64,KLD-M16");
  char info[kIdentifyInfoSize] = "";
  ASSERT_EQ(IdentifyInstrument(g_Settings.Select.c_str(), info, sizeof info), 1);
  g_Settings.BBModeA = 1;
  g_Settings.BBLinkFA = 1;
  g_Settings.RemoteFileA = "D:\\kept.wv";
  RefreshTransferTab();
  char shown[64] = "";
  GetCtrlVal(TAB_INSTR, TAB_INSTR_STR_LOCFILE, shown, sizeof shown);
  // "-" stands for no local file, and the upload must treat it as no source at all.
  ASSERT_STREQ(shown, "-");  // no waveform built yet
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  EXPECT_EQ(Log().status.back(), "Error: No Source File Specified.");
  // The missing source is reported before any attempt to read the file, so the read error never
  // appears.
  EXPECT_FALSE(Log().HasStatus("Error: Cannot Read Waveform Information."));
  // The "-" named no instrument file either, and nothing was sent.
  EXPECT_EQ(g_Settings.RemoteFileA.str(), "D:\\kept.wv");
  EXPECT_FALSE(Sent(":MMEM:DATA"));
  GetCtrlVal(TAB_INSTR, TAB_INSTR_STR_LOCFILE, shown, sizeof shown);
  EXPECT_STREQ(shown, "-");
  EXPECT_EQ(Dimmed(TAB_INSTR_CMD_UPLOAD), 0);
}

// An instrument whose option list names no waveform memory and no RF path
// (the simulator without options): Upload has nothing to do and says so,
// sending nothing; the RF flags the user set stay set, and are not applied.
TEST_F(TransferTabTest, UploadWithoutABasebandPathSaysSo) {
  StartSim("Kaldra");
  char info[kIdentifyInfoSize] = "";
  ASSERT_EQ(IdentifyInstrument(g_Settings.Select.c_str(), info, sizeof info), 1);
  g_Settings.BBModeA = 1;
  g_Settings.RFSetFA = g_Settings.RFSetLB = 1;
  RefreshTransferTab();
  // Without memory the refresh clears the stored mode, so the upload finds no path to work on.
  ASSERT_EQ(g_Settings.BBModeA, 0) << "no memory, no mode";
  // The RF flags are kept as the user set them even though no RF path exists.
  EXPECT_EQ(g_Settings.RFSetFA + g_Settings.RFSetLB, 2);
  const std::size_t before = Received().size();
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  EXPECT_EQ(Log().status.back(), "Info: Nothing to Upload. No Baseband Path Enabled.");
  EXPECT_TRUE(Log().Has("Nothing to upload: the selected instrument reports no baseband path with waveform memory."));
  EXPECT_EQ(Received().size(), before);
  EXPECT_EQ(Dimmed(TAB_INSTR_CMD_UPLOAD), 0);
}

TEST_F(TransferTabTest, LostInstrumentEndsUploadAndResetWithStatus) {
  // No simulator is started for this resource, so opening it fails for both buttons.
  g_Settings.Select = "TCPIP0::127.0.0.1::1::SOCKET";
  g_Settings.BBModeA = 1;
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  EXPECT_TRUE(Log().HasStatus("Error: Failed to Open VISA Device."));
  // The button is enabled again after a failed open, so the user can retry.
  EXPECT_EQ(Dimmed(TAB_INSTR_CMD_UPLOAD), 0);
  Log().Clear();
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_RESET), 1);
  EXPECT_TRUE(Log().HasStatus("Error: Failed to Open VISA Device."));
}

TEST_F(TransferTabTest, ResetSendsRstAndRestoresTheTimeout) {
  StartSim("Kaldra");
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_RESET), 1);
  EXPECT_TRUE(Sent("*RST"));
  // The status list must not be empty before back() is read; the reset ends by clearing the status
  // line.
  ASSERT_FALSE(Log().status.empty());
  EXPECT_EQ(Log().status.back(), "");
  EXPECT_EQ(VisaDev_IsOpen(0), 0);
}

}  // namespace

namespace {

// "No" to the question about the instrument's file ends the upload as
// cancelled before any command that changes the instrument: no RF
// settings, no preset, no data; the file keeps its bytes. "Yes" replaces
// it with one question only.
TEST_F(TransferTabTest, NoKeepsTheInstrumentsFileAndChangesNothing) {
  // Identification supplies the memory options the upload needs.
  StartSim("Kaldra", "KLD-M64,KLD-M16");
  char info[kIdentifyInfoSize] = "";
  ASSERT_EQ(IdentifyInstrument(g_Settings.Select.c_str(), info, sizeof info), 1);
  cz::test::SetPathAUpload(2, 2.0, true);
  const std::string local = WaveFile(dir_, "keep.wv", 1e6);
  UpdateLinkedRemoteFiles(local.c_str(), "");
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  // The first upload creates D:\\keep.wv on the instrument, so the second upload below meets an
  // existing file.
  ASSERT_TRUE(Log().HasStatus("Transfer Complete."));
  // A second session is used to read the instrument's file back, independent of the upload's
  // session 0.
  ASSERT_EQ(VisaDev_Open(1, g_Settings.Select.c_str()), 1);
  auto remoteBytes = [&] {
    const std::string back = dir_.File("back.wv");
    // The file is downloaded into back.wv and its bytes are returned. "<missing>" makes any
    // comparison fail when the download does not succeed.
    return VisaDev_DownloadFile(1, back.c_str(), "D:\\keep.wv") == 1 ? cz::test::ReadFileBytes(back)
                                                                     : std::string("<missing>");
  };
  const std::string first = remoteBytes();
  ASSERT_EQ(first, cz::test::ReadFileBytes(local));

  // Appending "more" to the local file makes a replacement visible in the instrument's bytes.
  ASSERT_TRUE(cz::test::WriteFileBytes(local, first + "more"));
  std::size_t from = Received().size();
  Log().Clear();
  UiTest_ClearPopups();
  // The queued answer is used for the next confirmation popup, so "No" answers the delete
  // question.
  UiTest_QueueConfirm(false);
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].text, "File exists on instrument. Delete ?");
  EXPECT_EQ(Log().status.back(), "Upload cancelled: the file on the instrument was kept.");
  EXPECT_FALSE(Log().HasStatus("Error: Transfer Failed."));
  EXPECT_TRUE(Log().Has("Upload cancelled: the file on the instrument was kept."));
  // A cancel must not be recorded as a failure on either the status line or in the log.
  EXPECT_FALSE(Log().Has("Transfer failed."));
  const std::vector<std::string> after = Received();
  // Only messages received after this upload started are checked. None may contain any command
  // that changes files, RF, presets, ARB state, routing or directories.
  for (std::size_t i = from; i < after.size(); ++i) {
    for (const char* changing : {"MMEM:DATA", "MMEM:DEL", "FREQ", "OUTP", "PRES", "ARB", "ROUTE", "MDIR"})
      EXPECT_EQ(after[i].find(changing), std::string::npos) << after[i];
  }
  EXPECT_EQ(remoteBytes(), first);
  EXPECT_EQ(Dimmed(TAB_INSTR_CMD_UPLOAD), 0);

  from = Received().size();
  Log().Clear();
  UiTest_ClearPopups();
  // This time "Yes" is queued, and the single popup must be the only question before the file is
  // replaced.
  UiTest_QueueConfirm(true);
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  EXPECT_EQ(UiTest_Popups().size(), 1u) << "asked once";
  EXPECT_TRUE(Log().HasStatus("Transfer Complete."));
  EXPECT_EQ(remoteBytes(), first + "more");
  VisaDev_Close(1);
}

}  // namespace

namespace {

// Path A "load/run" with frequency, level and RF ON: the RF settings go out
// first, so an upload that fails after them (an error after the file block,
// after the selection, after the start) switches the output off again and
// the status names the step.
TEST_F(TransferTabTest, AFailedUploadLeavesTheRfOutputOff) {
  struct Case {
    const char* fault;
    const char* status;
  };
  // One fault per step after the RF commands: the data block, the waveform selection and the ARB
  // start. The status must name each step in turn.
  const Case cases[] = {
      {"error=-250,\"Mass storage error\"@:MMEM:DATA", "Error: Transfer Failed at File Upload. RF Output Is Off."},
      {"error=-256,\"File name not found\"@BB:ARB:WAV:SEL",
       "Error: Transfer Failed at Waveform Selection. RF Output Is Off."},
      {"error=-221,\"Settings conflict\"@BB:ARB:STAT ON", "Error: Transfer Failed at ARB Start. RF Output Is Off."},
  };
  const std::string local = WaveFile(dir_, "radar.wv", 1e6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Starting the simulator again for each case gives a fresh instrument, so no fault or RF state
    // carries over.
    StartSim("Kaldra", "KLD-M64,KLD-M16", {c.fault});
    SetPathALoadRunWithRf(local);
    Log().Clear();
    ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
    EXPECT_EQ(Log().status.back(), c.status);
    EXPECT_FALSE(Log().HasStatus("Transfer Complete."));
    EXPECT_TRUE(Log().Has("RF output switched off after the failure."));
    // The ON must have gone out before the failure, so the test really covers switching it off
    // afterwards.
    EXPECT_TRUE(Sent("OUTP1:STAT ON"));
    // Read on a separate session after the upload has closed session 0, which is checked just
    // below.
    EXPECT_EQ(RfStateA(), "0");
    EXPECT_EQ(VisaDev_IsOpen(0), 0);
    EXPECT_EQ(Dimmed(TAB_INSTR_CMD_UPLOAD), 0);
  }
  // Without a failure the output stays on.
  StartSim("Kaldra", "KLD-M64,KLD-M16");
  SetPathALoadRunWithRf(local);
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  EXPECT_EQ(Log().status.back(), "Transfer Complete.");
  // The same sequence without a fault leaves the output on, so the "0" above comes from the
  // failure handling.
  EXPECT_EQ(RfStateA(), "1");
}

// A termination request while path A's file is sent (both paths "load/run",
// path B with its frequency and RF ON): path A's upload ends as it runs,
// path B is left as it was (no RF setting, no file, its output off) and the
// status says the transfer was broken off.
void ExitWhileSending(const char* text) {
  // Passes each status on to the captured log first. It requests a quiet exit exactly when the
  // file-sending status for path A appears.
  cz::test::CapturedLog::OnStatus(text);
  if (std::string(text) == "Transferring Waveform File...") Exit_Request(kExitQuiet);
}

TEST_F(TransferTabTest, AnExitDuringPathAsUploadLeavesPathBAlone) {
  // The RFA30/RFB30 options give both paths RF, which the assertion below depends on.
  StartSim("Kaldra", "KLD-M64,KLD-M16,KLD-RFA30,KLD-RFB30");
  const std::string local = WaveFile(dir_, "pair.wv", 1e6);
  SetPathALoadRunWithRf(local);
  ASSERT_EQ(InstrumentCapabilities.RfPathB, 1);
  g_Settings.BBModeB = 2;
  g_Settings.BBLinkFB = 1;
  g_Settings.RFSetFB = 1;
  g_Settings.RFStateB = 1;
  g_Settings.RFFreqB = 2.0;
  RefreshTransferTab();
  UpdateLinkedRemoteFiles(local.c_str(), "");
  Log_SetStatusSink(ExitWhileSending);
  // The destructor puts the normal status sink back and clears the exit request. This also happens
  // when an ASSERT returns early, so later tests do not start in an ending program.
  struct Reset {
    ~Reset() {
      Log_SetStatusSink(&cz::test::CapturedLog::OnStatus);
      Exit_Reset();
    }
  } reset;
  ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
  // Path A still completes its run even though the exit was requested while its file was being
  // sent.
  EXPECT_TRUE(Sent("SOUR1:BB:ARB:STAT ON"));
  EXPECT_FALSE(Sent("SOUR2:"));
  EXPECT_FALSE(Sent("OUTP2:"));
  EXPECT_EQ(Log().status.back(), "User break");
  EXPECT_TRUE(Log().Has("*** Path B was not transferred: the program is ending."));
  ASSERT_EQ(VisaDev_Open(1, sim_.SocketResource().c_str()), 1);
  char state[32] = "";
  // Path B's output is read on a separate session and must still be off, because no RF command
  // went to it.
  ASSERT_EQ(VisaDev_Query(1, "OUTP2:STAT?", state, sizeof state), 1);
  EXPECT_STREQ(state, "0");
  VisaDev_Close(1);
  EXPECT_EQ(VisaDev_IsOpen(0), 0);
  EXPECT_EQ(Dimmed(TAB_INSTR_CMD_UPLOAD), 0);
}

// The I/Q modulator adjustment after a "load/run" upload with RF ON passes
// only when its reply reads whole as the integer 0.
TEST_F(TransferTabTest, AnAdjustmentReplyOtherThanZeroFailsTheUpload) {
  const std::string local = WaveFile(dir_, "iq.wv", 1e6);
  struct Case {
    const char* reply;
    bool passes;
  };
  // Only a reply that reads whole as the integer 0 passes. "+0" counts, while "0x", "1garbage" and
  // "1" do not.
  for (const Case& c : {Case{"garbage", false}, Case{"ERR", false}, Case{"1garbage", false}, Case{"0x", false},
                        Case{"1", false}, Case{"+0", true}, Case{"0", true}}) {
    SCOPED_TRACE(c.reply);
    // The simulator is started again per case with this reply for the adjustment query.
    StartSim("Kaldra", "KLD-M64,KLD-M16", {std::string("reply=") + c.reply + "@IQM:LOC?"});
    SetPathALoadRunWithRf(local);
    Log().Clear();
    ASSERT_EQ(UiTest_ClickCtrl(TAB_INSTR, TAB_INSTR_CMD_UPLOAD), 1);
    // The adjustment query goes out for path A after a "load/run" with RF ON, whatever the reply.
    EXPECT_TRUE(Sent("CAL1:IQM:LOC?"));
    if (c.passes) {
      EXPECT_EQ(Log().status.back(), "Transfer Complete.");
      EXPECT_EQ(RfStateA(), "1");
    } else {
      EXPECT_EQ(Log().status.back(), "Error: IQ-Modulator Adjustment Failed. RF Output Is Off.");
      EXPECT_TRUE(Log().Has(std::string("*** I/Q modulator adjustment result '") + c.reply + "' is not 0."));
      // A failed adjustment turns the output off again; a passing one leaves it on.
      EXPECT_EQ(RfStateA(), "0");
    }
  }
}

}  // namespace
