// The project commands never lose work: a Save As that fails, project files
// whose records clash or cannot all be loaded, the library tree's selection
// across rebuilds, and the questions before a project is dropped. Run
// through the program's own start-up, menus, tree clicks and scripted
// popups, with a restart where the scenario crosses one.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/LibraryCommands.h"
#include "shell/core/LibraryTree.h"
#include "shell/core/MainCommands.h"
#include "window/panels/PanelIds.h"
#include "shell/core/ProjectCommands.h"
#include "model/ProjectFile.h"
#include "window/panels/PulsePanelIds.h"
#include "model/PulseRecord.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "shell/core/Startup.h"
#include "platform/core/ProgramInfo.h"
#include "window/toolkit/TestDriver.h"
#include "tests/support/StartupHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserEdits.h"
#include "window/panels/main/MultiSegmentPage.h"
#include "window/panels/main/SequenceEditorPage.h"
#include "window/panels/pulse/LevelPanel.h"
#include "window/panels/pulse/TimingPanel.h"
#include "window/panels/main/RfListPage.h"

namespace {

using cz::test::FileExists;
using cz::test::ReadFileBytes;
using cz::test::WriteFileBytes;

constexpr int kMarkColour = 0x50C0C0;

class ProjectGuardTest : public cz::test::StartupHomeTest {
 protected:
  void SetUp() override {
    StartupHomeTest::SetUp();
    WriteSettings("");
  }

  void WriteSettings(const std::string& lastPrj, bool autosave = false) {
    ASSERT_TRUE(WriteFileBytes(home_ + "/settings.ini",
                               "[PRG]\r\nTempDir = \"" + home_ + "/Temp\"\r\nLastPrj = \"" + lastPrj +
                                   "\"\r\nSavePrjOnExit = " + (autosave ? "True" : "False") + "\r\n"));
  }

  // Ends the program as the user would (File > Exit) and starts it again
  // with the last project loaded.
  void Restart() {
    UiTest_ClearPopups();
    if (!g_Settings.SavePrjOnExit) UiTest_QueueConfirm(true);
    Choose(MBAR_FILE_EXIT);
    TearDownApplication();
    SkipProjectLoad = 0;
    ASSERT_EQ(InitApplication(), 1);
  }

  // Starts the program with path (written with doc) as its last project and
  // save-on-exit on; the load's warning is the one popup.
  void StartWithLastProject(const std::string& path, const std::string& doc) {
    ASSERT_TRUE(WriteFileBytes(path, doc));
    WriteSettings(path, true);
    SkipProjectLoad = 0;
    UiTest_QueueMessageOk();
    ASSERT_EQ(InitApplication(), 1);
    ASSERT_EQ(UiTest_Popups().size(), 1u);
  }

  // The started program holds a project whose load lost `lost` records or
  // parts of records of path (holding doc): Save, Save As onto it, the save
  // of a termination signal and, started again, Exit with save-on-exit all
  // leave the file as it is when answered "no". The program ends stopped.
  void ExpectNotSavedOverWithoutAQuestion(const std::string& path, const std::string& doc, int lost) {
    // Save asks; "no" keeps the file.
    UiTest_ClearPopups();
    UiTest_QueueConfirm(false);
    Choose(MBAR_FILE_SAVEPRJ);
    ASSERT_EQ(UiTest_Popups().size(), 1u);
    EXPECT_EQ(UiTest_Popups()[0].kind, "confirm");
    EXPECT_NE(UiTest_Popups()[0].text.find("Save anyway ?"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), doc);
    // Save As onto the same file asks too.
    UiTest_QueueFile(path.c_str());
    UiTest_QueueConfirm(false);
    Choose(MBAR_FILE_SAVEPRJAS);
    EXPECT_EQ(ReadFileBytes(path), doc);
    EXPECT_EQ(UiTest_PendingAnswers(), 0);

    // The save of a termination signal does not write it.
    QuitWithoutQuestions();
    EXPECT_EQ(ReadFileBytes(path), doc);
    TearDownApplication();

    // Started again: the same report; Exit with save-on-exit asks, "no"
    // keeps the file, and "yes" to exiting without a save ends the program.
    UiTest_ClearPopups();
    UiTest_QueueMessageOk();
    ASSERT_EQ(InitApplication(), 1);
    ASSERT_EQ(g_Settings.SavePrjOnExit, 1);
    EXPECT_EQ(LastProjectRecordsLost, lost);
    UiTest_ClearPopups();
    UiTest_QueueConfirm(false);
    UiTest_QueueConfirm(true);
    Choose(MBAR_FILE_EXIT);
    ASSERT_EQ(UiTest_Popups().size(), 2u);
    EXPECT_EQ(UiTest_Popups()[0].kind, "confirm");
    EXPECT_EQ(PulseCount, 0);
    EXPECT_EQ(ReadFileBytes(path), doc);
    TearDownApplication();
  }

  static int Bar() { return GetPanelMenuBar(PANEL_MAIN); }
  static void Choose(int item) { ASSERT_EQ(UiTest_ChooseMenuItem(Bar(), item), 1); }
  static void Press(int control) { ASSERT_EQ(UiTest_ClickCtrl(PANEL_MAIN, control), 1); }
  static int Tree() { return PANEL_MAIN_TREE_PULSES; }
  static std::string Title() {
    char title[512] = "";
    GetPanelAttribute(PANEL_MAIN, ATTR_TITLE, title, sizeof title);
    return title;
  }
  static int Item(const char* tag, int k) {
    int root = -1, item = -1;
    GetTreeItemFromTag(PANEL_MAIN, Tree(), tag, &root);
    GetTreeItemChild(PANEL_MAIN, Tree(), root, k, &item);
    return item;
  }
  static int Count(const char* tag) {
    int root = -1, n = 0;
    GetTreeItemFromTag(PANEL_MAIN, Tree(), tag, &root);
    GetTreeItemNumChildren(PANEL_MAIN, Tree(), root, &n);
    return n;
  }
  static void ClickItem(const char* tag, int k) {
    const int item = Item(tag, k);
    ASSERT_GE(item, 0) << tag << " " << k;
    ASSERT_EQ(UiTest_ClickTreeItem(PANEL_MAIN, Tree(), item, false), 1);
  }
  static std::string Label(int item) {
    char label[256] = "";
    GetLabelFromIndex(PANEL_MAIN, Tree(), item, label, sizeof label);
    return label;
  }
  static bool Marked(int item) {
    int colour = 0;
    GetTreeItemAttribute(PANEL_MAIN, Tree(), item, ATTR_LABEL_BGCOLOR, &colour);
    return colour == kMarkColour;
  }
  // The positions (under their root) of the marked items of a root.
  static std::vector<int> MarkedUnder(const char* tag) {
    std::vector<int> marked;
    for (int k = 0; k < Count(tag); ++k)
      if (Marked(Item(tag, k))) marked.push_back(k);
    return marked;
  }
  static int ActiveItem() {
    int item = -1;
    GetActiveTreeItem(PANEL_MAIN, Tree(), &item);
    return item;
  }
  static std::string Log() {
    std::vector<char> text(1 << 20, '\0');
    GetCtrlVal(TAB_LOG, TAB_LOG_TEX_LOG, text.data(), static_cast<int>(text.size()));
    return text.data();
  }
  static bool Logged(const std::string& line) { return Log().find(line) != std::string::npos; }

  void NewPulse(const char* name) {
    Choose(MBAR_PULSE_PNEW);
    ASSERT_EQ(UiTest_EnterValue(TAB_PEDIT, TAB_PEDIT_STR_NAME, name), 1);
  }
  std::string Projects() const { return home_ + "/Projects"; }
};

// ------------------------------------------------------------- Save As

// A Save As into a folder that does not exist fails; the project keeps the
// file it had: the title, LastPrj and settings.ini still name it, the next
// Save writes the later edits into it, and the next start opens it.
std::string StatusLine() {
  char status[256] = "";
  GetCtrlVal(PANEL_MAIN, PANEL_MAIN_TXT_ERR, status, sizeof status);
  return status;
}

TEST_F(ProjectGuardTest, FailedSaveAsKeepsTheProjectsFile) {
  ASSERT_EQ(InitApplication(), 1);
  NewPulse("first");
  const std::string good = dir_.File("good.prj");
  UiTest_QueueFile(good.c_str());
  Choose(MBAR_FILE_SAVEPRJAS);
  ASSERT_TRUE(FileExists(good));
  ASSERT_EQ(g_Settings.LastPrj.str(), good);

  NewPulse("second");
  UiTest_ClearPopups();
  const std::string nowhere = dir_.File("no/such/folder/other.prj");
  UiTest_QueueFile(nowhere.c_str());
  UiTest_QueueMessageOk();
  Choose(MBAR_FILE_SAVEPRJAS);
  ASSERT_EQ(UiTest_Popups().size(), 2u);
  EXPECT_EQ(UiTest_Popups()[1].title, "Error");
  EXPECT_EQ(UiTest_Popups()[1].text,
            "Failed to save project file.\n'" + nowhere + "': No such file or directory.");
  EXPECT_EQ(StatusLine(), "Error: Failed to Save Project File.") << "not the earlier \"Project saved.\"";
  EXPECT_FALSE(FileExists(nowhere));
  EXPECT_EQ(g_Settings.LastPrj.str(), good);
  EXPECT_EQ(Title(), "Torvane Q7 Cadenza (good.prj)");
  EXPECT_NE(ReadFileBytes(home_ + "/settings.ini").find("LastPrj = \"" + good + "\""), std::string::npos);

  UiTest_ClearPopups();
  Choose(MBAR_FILE_SAVEPRJ);
  EXPECT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
  EXPECT_NE(ReadFileBytes(good).find("name=\"second\""), std::string::npos);
  EXPECT_EQ(StatusLine(), "Project saved.");

  // A read-only project file is kept; the popup says why.
  ASSERT_EQ(::chmod(good.c_str(), 0444), 0);
  UiTest_QueueMessageOk();
  Choose(MBAR_FILE_SAVEPRJ);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].text, "Failed to save project file.\n'" + good + "': the file is read-only.");
  EXPECT_EQ(StatusLine(), "Error: Failed to Save Project File.");
  ASSERT_EQ(::chmod(good.c_str(), 0644), 0);
  UiTest_ClearPopups();

  // The next start opens good.prj with both pulses.
  NewPulse("third");
  g_Settings.SavePrjOnExit = 1;
  Restart();
  ASSERT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
  EXPECT_EQ(g_Settings.LastPrj.str(), good);
  ASSERT_EQ(PulseCount, 3);
  EXPECT_STREQ(PulseTable[2].name.c_str(), "third");
  EXPECT_EQ(Title(), "Torvane Q7 Cadenza (good.prj)");
}

// ------------------------------------------------------------ tree selection

// Copy, Hide Tree Entries and a rename of a multi-segment waveform rebuild
// the tree; the record the user works on stays marked and its item active,
// so that the next Move and Delete act on it.
TEST_F(ProjectGuardTest, TreeKeepsItsSelectionAcrossRebuilds) {
  ASSERT_EQ(InitApplication(), 1);
  NewPulse("alpha");
  NewPulse("beta");
  ClickItem(kPulseLibraryTag, 0);
  ASSERT_EQ(CurrentPulse, 0);

  // Copy of a pulse: alpha stays marked, expanded and active.
  Press(PANEL_MAIN_CMD_COPY);
  ASSERT_EQ(PulseCount, 3);
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{0});
  EXPECT_EQ(ActiveItem(), Item(kPulseLibraryTag, 0));
  int collapsed = 1;
  GetTreeItemAttribute(PANEL_MAIN, Tree(), Item(kPulseLibraryTag, 0), ATTR_COLLAPSED, &collapsed);
  EXPECT_EQ(collapsed, 0);
  // ... and Move Down moves alpha, the record the editor shows.
  Press(PANEL_MAIN_CMD_SENTRY_DOWN);
  EXPECT_FALSE(Logged("Invalid item selection for moove operation."));
  EXPECT_STREQ(PulseTable[1].name.c_str(), "alpha");
  EXPECT_EQ(CurrentPulse, 1);
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{1});

  // A pulse page clicked, then a copy: the pulse stays active.
  const int alpha = Item(kPulseLibraryTag, 1);
  int jitter = -1;
  ASSERT_GE(GetTreeItemChild(PANEL_MAIN, Tree(), alpha, 2, &jitter), 0);
  ASSERT_EQ(Label(jitter), "Jitter");
  ASSERT_EQ(UiTest_ClickTreeItem(PANEL_MAIN, Tree(), jitter, false), 1);
  Press(PANEL_MAIN_CMD_COPY);
  ASSERT_EQ(PulseCount, 4);
  EXPECT_EQ(ActiveItem(), Item(kPulseLibraryTag, 1));
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{1});

  // Hide Tree Entries with another pulse hidden: alpha keeps mark and item;
  // beta (hidden) has no item. Toggled back, both are there and alpha is
  // still the marked, active one.
  ClickItem(kPulseLibraryTag, 0);  // beta
  ASSERT_STREQ(PulseTable[CurrentPulse].name.c_str(), "beta");
  ASSERT_EQ(UiTest_ClickCtrl(P_MISC, P_MISC_CMD_P_HIDE), 1);
  ASSERT_EQ(PulseTable[0].hidden, 1);
  ClickItem(kPulseLibraryTag, 1);  // alpha
  Choose(MBAR_PRJ_HIDE);
  ASSERT_EQ(Count(kPulseLibraryTag), 3);
  EXPECT_EQ(Label(Item(kPulseLibraryTag, 0)), "alpha");
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{0});
  EXPECT_EQ(ActiveItem(), Item(kPulseLibraryTag, 0));
  Choose(MBAR_PRJ_HIDE);
  ASSERT_EQ(Count(kPulseLibraryTag), 4);
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{1});
  EXPECT_EQ(ActiveItem(), Item(kPulseLibraryTag, 1));
  // The pulse the editor shows, hidden itself: it has no item while hide
  // mode is on, and is marked and active again when it is switched off.
  ClickItem(kPulseLibraryTag, 0);  // beta, hidden
  Choose(MBAR_PRJ_HIDE);
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{});
  EXPECT_EQ(ActiveItem(), -1);
  Press(PANEL_MAIN_CMD_SENTRY_DOWN);  // no item is active: nothing moves
  EXPECT_STREQ(PulseTable[0].name.c_str(), "beta");
  EXPECT_TRUE(Logged("Invalid item selection for moove operation."));
  ASSERT_EQ(UiTest_ClickCtrl(TAB_LOG, TAB_LOG_CMD_CLR), 1);
  Choose(MBAR_PRJ_HIDE);
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{0});
  EXPECT_EQ(ActiveItem(), Item(kPulseLibraryTag, 0));
  ClickItem(kPulseLibraryTag, 1);  // alpha again
  // Delete acts on the active item: alpha is used by no sequence, so it asks.
  UiTest_ClearPopups();
  UiTest_QueueConfirm(false);
  Press(PANEL_MAIN_CMD_DEL);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].text, "Are you sure you want to delete the pulse 'alpha' ?");

  // A sequence, a multi-segment waveform and an RF list: Copy keeps each
  // marked and active; the pulse keeps its mark all along.
  Choose(MBAR_PULSE_SNEW);
  Press(PANEL_MAIN_CMD_COPY);
  ASSERT_EQ(SequenceCount, 2);
  EXPECT_EQ(MarkedUnder(kSequenceLibraryTag), std::vector<int>{0});
  EXPECT_EQ(ActiveItem(), Item(kSequenceLibraryTag, 0));
  Choose(MBAR_PULSE_RFLISTNEW);
  Press(PANEL_MAIN_CMD_COPY);
  ASSERT_EQ(RfListCount, 2);
  EXPECT_EQ(MarkedUnder(kRfListLibraryTag), std::vector<int>{0});
  EXPECT_EQ(ActiveItem(), Item(kRfListLibraryTag, 0));
  Choose(MBAR_PULSE_SEGNEW);
  Press(PANEL_MAIN_CMD_COPY);
  ASSERT_EQ(MultiSegmentCount, 2);
  EXPECT_EQ(MarkedUnder(kMultiSegmentLibraryTag), std::vector<int>{0});
  EXPECT_EQ(ActiveItem(), Item(kMultiSegmentLibraryTag, 0));

  // Renaming the multi-segment waveform keeps it marked and active; Move
  // Down then moves it below its copy.
  ASSERT_EQ(UiTest_EnterValue(TAB_MSEG, TAB_MSEG_STR_NAME, "burst set"), 1);
  EXPECT_EQ(Label(Item(kMultiSegmentLibraryTag, 0)), "burst set");
  EXPECT_EQ(MarkedUnder(kMultiSegmentLibraryTag), std::vector<int>{0});
  EXPECT_EQ(ActiveItem(), Item(kMultiSegmentLibraryTag, 0));
  Press(PANEL_MAIN_CMD_SENTRY_DOWN);
  EXPECT_STREQ(MultiSegmentTable[1].name.c_str(), "burst set");
  EXPECT_EQ(CurrentMultiSegment, 1);

  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{1});
  EXPECT_EQ(MarkedUnder(kSequenceLibraryTag), std::vector<int>{0});
  EXPECT_EQ(MarkedUnder(kRfListLibraryTag), std::vector<int>{0});
  EXPECT_FALSE(Logged("Invalid item selection for moove operation."));

  // New Project drops every mark: the next project's records are unmarked.
  UiTest_QueueConfirm(true);
  Choose(MBAR_FILE_NEWPRJ);
  NewPulse("fresh");
  Choose(MBAR_PULSE_SNEW);
  EXPECT_EQ(MarkedUnder(kSequenceLibraryTag), std::vector<int>{0});
  Choose(MBAR_PULSE_RFLISTNEW);
  EXPECT_EQ(MarkedUnder(kPulseLibraryTag), std::vector<int>{0});
  EXPECT_EQ(MarkedUnder(kMultiSegmentLibraryTag), std::vector<int>{});
}

// ------------------------------------------------------- clashing records

// A project file (as another program or a hand edit leaves it) whose pulses
// and sequences share IDs or carry IDs out of range.
std::string ClashingProject() {
  return "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB>\r\n<PROJECT><Name>clash</Name></PROJECT>\r\n<PULSE_DB>\r\n"
         "<PULSE name=\"a\" id=\"3\"/>\r\n"
         "<PULSE name=\"b\" id=\"3\"><Comment>second of ID 3</Comment></PULSE>\r\n"
         "<PULSE name=\"c\" id=\"300\"/>\r\n"
         "<PULSE name=\"d\" id=\"5\"/>\r\n"
         "<PULSE name=\"e\" id=\"4294967299\"/>\r\n"
         "</PULSE_DB>\r\n<SEQUENCE_DB>\r\n"
         "<SEQUENCE name=\"s1\" id=\"2\"><Entry1 pid=\"3\" rep=\"1\"/><Entry2 pid=\"300\" rep=\"2\"/>"
         "<Entry3 pid=\"5\" rep=\"3\"/><Entry4 pid=\"4294967299\" rep=\"4\"/></SEQUENCE>\r\n"
         "<SEQUENCE name=\"s2\" id=\"2\"><Entry1 pid=\"5\" rep=\"1\"/></SEQUENCE>\r\n"
         "<SEQUENCE name=\"s3\" id=\"70\"><Entry1 pid=\"3\" rep=\"1\"/></SEQUENCE>\r\n"
         "<SEQUENCE name=\"s4\" id=\"9\"><Entry1 pid=\"3\" rep=\"1\"/></SEQUENCE>\r\n"
         "</SEQUENCE_DB>\r\n<MULTISEG_DB>\r\n"
         "<MSEG name=\"m\"><Entry1 sid=\"2\" stype=\"0\"/><Entry2 sid=\"70\" stype=\"0\"/>"
         "<Entry3 sid=\"9\" stype=\"0\"/></MSEG>\r\n"
         "</MULTISEG_DB>\r\n<RFLIST_DB/>\r\n<DATASRC_DB/>\r\n</TV_CZ_DB>\r\n";
}

// Every record loads; the later of two records with one ID and the records
// whose ID is out of range get free IDs, references to an ID that one
// record alone carries follow it, and a popup says so. Each record opens
// its own editor from the tree; saved and loaded again, nothing moves.
TEST_F(ProjectGuardTest, ClashingIdsGetFreeIdsAndReferencesFollow) {
  ASSERT_EQ(InitApplication(), 1);
  mkdir(Projects().c_str(), 0755);
  const std::string path = Projects() + "/clash.prj";
  ASSERT_TRUE(WriteFileBytes(path, ClashingProject()));
  UiTest_ClearPopups();
  UiTest_QueueFile(path.c_str());
  UiTest_QueueMessageOk();
  Choose(MBAR_FILE_LOADPRJ);
  ASSERT_EQ(UiTest_Popups().size(), 2u);
  EXPECT_EQ(UiTest_Popups()[1].title, "Warning");
  EXPECT_NE(UiTest_Popups()[1].text.find("5 record(s) got a new ID"), std::string::npos) << UiTest_Popups()[1].text;
  EXPECT_EQ(UiTest_Popups()[1].text.find("refused"), std::string::npos);
  EXPECT_EQ(LastProjectRecordsLost, 0);

  ASSERT_EQ(PulseCount, 5);
  ASSERT_EQ(SequenceCount, 4);
  // a keeps 3 and d keeps 5, which the file claims; the others take the
  // smallest IDs no record of the file claims.
  const uint32_t pulseIds[] = {3, 1, 2, 5, 4};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(PulseTable[k].id, pulseIds[k]) << k;
  const uint32_t sequenceIds[] = {2, 1, 3, 9};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(SequenceTable[k].id, sequenceIds[k]) << k;
  EXPECT_TRUE(Logged("*** Pulse ID 3 of 'b' is held by another record; the record gets ID 1."));
  EXPECT_TRUE(Logged("*** Pulse ID 300 of 'c' is out of range; the record gets ID 2."));
  // Entries: the shared ID names the first pulse; the out-of-range ones follow.
  const SequenceRecord& s1 = SequenceTable[0];
  ASSERT_EQ(s1.EntriesInUse(), 4);
  EXPECT_EQ(s1.entries[0].pulseId, 3);
  EXPECT_EQ(s1.entries[1].pulseId, 2);
  EXPECT_EQ(s1.entries[2].pulseId, 5);
  EXPECT_EQ(s1.entries[3].pulseId, 4);
  const MultiSegmentRecord& m = MultiSegmentTable[0];
  EXPECT_EQ(m.segments[0].sequenceId, 2);
  EXPECT_EQ(m.segments[1].sequenceId, 3);
  EXPECT_EQ(m.segments[2].sequenceId, 9);
  EXPECT_EQ(m.segments[1].type, SEGMENT_SEQUENCE);

  // Each tree item opens its own record: b is no longer a second view of a.
  for (int k = 0; k < 5; ++k) {
    ClickItem(kPulseLibraryTag, k);
    EXPECT_EQ(CurrentPulse, k);
    char name[128] = "";
    GetCtrlVal(TAB_PEDIT, TAB_PEDIT_STR_NAME, name, sizeof name);
    EXPECT_EQ(std::string(name), PulseTable[k].name.str());
  }
  // b can be deleted now (no entry names it).
  ClickItem(kPulseLibraryTag, 1);
  UiTest_ClearPopups();
  UiTest_QueueConfirm(true);
  Press(PANEL_MAIN_CMD_DEL);
  ASSERT_EQ(PulseCount, 4);
  EXPECT_STREQ(PulseTable[1].name.c_str(), "c");

  // Nothing was lost, so Save writes without a question; the saved file
  // loads back without a question or a popup and with the same IDs.
  UiTest_ClearPopups();
  Choose(MBAR_FILE_SAVEPRJ);
  EXPECT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
  UiTest_QueueFile(path.c_str());
  Choose(MBAR_FILE_LOADPRJ);
  ASSERT_EQ(UiTest_Popups().size(), 1u) << UiTest_Popups().back().text;
  ASSERT_EQ(PulseCount, 4);
  const uint32_t reloaded[] = {3, 2, 5, 4};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(PulseTable[k].id, reloaded[k]) << k;
  EXPECT_EQ(SequenceTable[0].entries[1].pulseId, 2);
  EXPECT_EQ(MultiSegmentTable[0].segments[1].sequenceId, 3);
}

// A project file that loses records on load (a pulse without a name, an
// entry naming no pulse, sequences beyond the table) is never written over
// without a question: not by Save, not by the save at exit, not by the
// save of a termination signal. "Yes" writes it; then no question is left.
TEST_F(ProjectGuardTest, ProjectThatLostRecordsIsNotSavedOverWithoutAQuestion) {
  mkdir(Projects().c_str(), 0755);
  const std::string path = Projects() + "/lossy.prj";
  std::string doc =
      "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB>\r\n<PULSE_DB>\r\n<PULSE name=\"\" id=\"1\"/>\r\n"
      "<PULSE name=\"kept\" id=\"2\"/>\r\n</PULSE_DB>\r\n<SEQUENCE_DB>\r\n"
      "<SEQUENCE name=\"s\" id=\"1\"><Entry1 pid=\"2\" rep=\"1\"/><Entry2 pid=\"1\" rep=\"1\"/></SEQUENCE>\r\n";
  for (int k = 2; k <= 66; ++k)
    doc += "<SEQUENCE name=\"more" + std::to_string(k) + "\" id=\"" + std::to_string(k) + "\"/>\r\n";
  doc += "</SEQUENCE_DB>\r\n</TV_CZ_DB>\r\n";
  ASSERT_NO_FATAL_FAILURE(StartWithLastProject(path, doc));
  EXPECT_EQ(UiTest_Popups()[0].title, "Warning");
  EXPECT_NE(UiTest_Popups()[0].text.find("3 record(s) were refused."), std::string::npos) << UiTest_Popups()[0].text;
  EXPECT_NE(UiTest_Popups()[0].text.find("1 sequence entries were refused."), std::string::npos);
  EXPECT_EQ(PulseCount, 1);
  EXPECT_EQ(SequenceCount, 64);
  EXPECT_EQ(LastProjectRecordsLost, 4);

  ExpectNotSavedOverWithoutAQuestion(path, doc, 4);

  // "Yes" writes the project over the file; the next save asks nothing.
  UiTest_ClearPopups();
  UiTest_QueueMessageOk();
  ASSERT_EQ(InitApplication(), 1);
  UiTest_QueueConfirm(true);
  Choose(MBAR_FILE_SAVEPRJ);
  EXPECT_NE(ReadFileBytes(path), doc);
  EXPECT_EQ(LastProjectRecordsLost, 0);
  UiTest_ClearPopups();
  Choose(MBAR_FILE_SAVEPRJ);
  EXPECT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
}

// A project file written by another tool whose records hold more than the
// tables keep (entries, segments, points, bits, names and texts too long for
// their fields, an unpaired brace of a copyright among the characters cut):
// each record cut is named with how much was cut, counted like a lost
// record, and the file is not saved over without a question.
TEST_F(ProjectGuardTest, RecordsCutOnLoadAreNamedAndTheFileIsNotSavedOver) {
  mkdir(Projects().c_str(), 0755);
  const std::string path = Projects() + "/long.prj";
  auto entries = [](int n, const char* attrs) {
    std::string e;
    for (int k = 1; k <= n; ++k) e += "<Entry" + std::to_string(k) + " " + attrs + "/>";
    return e;
  };
  std::string name;  // 40 characters of 2 bytes: the first 31 fit
  for (int k = 0; k < 40; ++k) name += "\xC3\xA9";
  std::string jitter = "<Jitter1 state=\"on\" mode=\"OnPeriod\" datamode=\"list\"";
  for (int k = 0; k < 10005; ++k) jitter += " val" + std::to_string(k) + "=\"0.00000100000\"";
  jitter += " cnt=\"1\"/>";
  const std::string doc =
      "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB>\r\n<PULSE_DB><PULSE name=\"" + name + "\" id=\"1\">" + jitter +
      "</PULSE></PULSE_DB>\r\n"
      "<SEQUENCE_DB><SEQUENCE name=\"seq\" id=\"1\"><Copyright>" + std::string(300, 'c') + "{</Copyright>" +
      entries(200, "pid=\"1\" rep=\"1\"") + "</SEQUENCE></SEQUENCE_DB>\r\n<MULTISEG_DB><MSEG name=\"ms\">" + entries(100, "sid=\"1\"") +
      "</MSEG></MULTISEG_DB>\r\n<RFLIST_DB><RFLIST name=\"hop\">" + entries(12000, "f=\"1.5\" l=\"-10\"") +
      "</RFLIST></RFLIST_DB>\r\n<DATASRC_DB><DATASRC name=\"bits\"><data>" + std::string(5000, '1') +
      "</data></DATASRC></DATASRC_DB>\r\n</TV_CZ_DB>\r\n";
  ASSERT_NO_FATAL_FAILURE(StartWithLastProject(path, doc));
  const std::string warning = UiTest_Popups()[0].text;
  for (const char* line : {"Sequence 'seq': 72 entries beyond the 128 it holds were not loaded.",
                           "Multi-segment waveform 'ms': 36 segments beyond the 64 it holds were not loaded.",
                           "RF list 'hop': 2000 points beyond the 10000 it holds were not loaded.",
                           "Data source 'bits': 904 characters of its bit text beyond the 4096 it holds were not "
                           "loaded.",
                           "characters of its name beyond the 31 it holds were not loaded.",
                           "Sequence 'seq': 46 characters of its copyright beyond the 255 it holds were not loaded.",
                           "5 values of its Jitter1 list beyond the 10000 it holds were not loaded."}) {
    EXPECT_NE(warning.find(line), std::string::npos) << line << "\n" << warning;
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_EQ(warning.find("\n... and"), std::string::npos) << warning;
  EXPECT_EQ(LastProjectRecordsLost, 7);
  EXPECT_EQ(PulseTable[0].jitter[0].values.count(), static_cast<int>(kJitterListMax));
  EXPECT_EQ(RfListTable[0].points.InUse(), kMaxRfListPoints);
  EXPECT_EQ(SequenceTable[0].copyright.str(), std::string(255, 'c'));
  ExpectNotSavedOverWithoutAQuestion(path, doc, 7);
}

// The demo of an installed program, opened as the last project: it loads
// without a backup copy beside it; Save asks for a file of the user's (the
// project folder's dialog) and the project moves there; the save of a
// termination signal and a Save As onto it leave it as installed.
TEST_F(ProjectGuardTest, AnInstalledExampleIsReadAndSavedAsAFileOfTheUsers) {
  namespace fs = std::filesystem;
  for (const char* f : {"usr/bin", "usr/lib/cadenza/plugins", "usr/share/cadenza/examples/demo/Projects"})
    fs::create_directories(dir_.File(f));
  cz::SetProgramFolder(dir_.File("usr/bin"));
  struct Restore {
    ~Restore() { cz::SetProgramFolder(""); }
  } restore;
  const std::string demo = dir_.File("usr/share/cadenza/examples/demo/Projects/Demo.prj");
  const std::string bytes = ReadFileBytes(cz::test::SourceDir() + "/examples/demo/Projects/Demo.prj");
  ASSERT_TRUE(WriteFileBytes(demo, bytes));
  WriteSettings(demo, true);
  SkipProjectLoad = 0;
  ASSERT_EQ(InitApplication(), 1);
  EXPECT_EQ(PulseCount, 3);
  EXPECT_FALSE(FileExists(demo + ".bak"));
  EXPECT_TRUE(Logged("No backup copy of '" + demo + "' is written: the folder belongs to the installed program."));

  const std::string mine = Projects() + "/Demo.prj";
  UiTest_ClearPopups();
  UiTest_QueueFile(mine.c_str());
  Choose(MBAR_FILE_SAVEPRJ);
  EXPECT_EQ(UiTest_PendingAnswers(), 0) << "Save asked for a file";
  EXPECT_EQ(UiTest_Popups().at(0).text, Projects() + "|Demo.prj") << "the project folder, the file's own name";
  EXPECT_NE(ReadFileBytes(mine).find("<SEQUENCE name=\"Search\""), std::string::npos);
  EXPECT_EQ(g_Settings.LastPrj.str(), mine);

  UiTest_QueueFile(demo.c_str());
  UiTest_QueueMessageOk();
  Choose(MBAR_FILE_SAVEPRJAS);
  EXPECT_EQ(g_Settings.LastPrj.str(), mine) << "a refused Save As keeps the user's file";
  g_Settings.LastPrj = demo;
  QuitWithoutQuestions();
  EXPECT_EQ(ReadFileBytes(demo), bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(demo).parent_path()), fs::directory_iterator()), 1);
}

// A last project that failed to load at start-up: an explicit Save asks
// before the current project goes over the file as well.
TEST_F(ProjectGuardTest, ExplicitSaveOverAFileThatFailedToLoadAsks) {
  const std::string path = dir_.File("broken.prj");
  const std::string bytes = "<?xml version=\"1.0\"?>\n<TV_CZ_DB><PULSE_DB><PULSE id=\"1\"";
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  WriteSettings(path);
  SkipProjectLoad = 0;
  ASSERT_EQ(InitApplication(), 1);
  ASSERT_EQ(LastProjectLoadFailed, 1);
  NewPulse("work");
  UiTest_ClearPopups();
  UiTest_QueueConfirm(false);
  Choose(MBAR_FILE_SAVEPRJ);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].kind, "confirm");
  EXPECT_EQ(ReadFileBytes(path), bytes);
  UiTest_QueueConfirm(true);
  Choose(MBAR_FILE_SAVEPRJ);
  EXPECT_NE(ReadFileBytes(path).find("name=\"work\""), std::string::npos);
  EXPECT_EQ(LastProjectLoadFailed, 0);
}

// ------------------------------------------------------------- questions

// A fresh project whose header or options the user set is not dropped by
// New Project or Load Project without a question; "no" keeps them.
TEST_F(ProjectGuardTest, HeaderAndOptionsAreNotDroppedWithoutAQuestion) {
  ASSERT_EQ(InitApplication(), 1);
  mkdir(Projects().c_str(), 0755);
  const std::string other = Projects() + "/other.prj";
  ASSERT_TRUE(WriteFileBytes(
      other, "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB><PROJECT><Name>other</Name></PROJECT></TV_CZ_DB>\r\n"));

  // A new, empty project asks nothing.
  UiTest_ClearPopups();
  Choose(MBAR_FILE_NEWPRJ);
  EXPECT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;

  ASSERT_EQ(UiTest_EnterValue(PANEL_MAIN, PANEL_MAIN_STR_PROJECT, "radar trials"), 1);
  ASSERT_STREQ(g_Settings.Project.projectName.c_str(), "radar trials");
  UiTest_QueueConfirm(false);
  Choose(MBAR_FILE_NEWPRJ);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].title, "New Project");
  EXPECT_STREQ(g_Settings.Project.projectName.c_str(), "radar trials");
  UiTest_ClearPopups();
  UiTest_QueueFile(other.c_str());
  UiTest_QueueConfirm(false);
  Choose(MBAR_FILE_LOADPRJ);
  ASSERT_EQ(UiTest_Popups().size(), 2u);
  EXPECT_EQ(UiTest_Popups()[1].title, "Load Project");
  EXPECT_STREQ(g_Settings.Project.projectName.c_str(), "radar trials");
  EXPECT_TRUE(g_Settings.LastPrj.empty());

  // "yes" drops it; then an option set in Preferences is asked about too.
  UiTest_QueueConfirm(true);
  Choose(MBAR_FILE_NEWPRJ);
  EXPECT_TRUE(g_Settings.Project.projectName.empty());
  Choose(MBAR_OPT_PREF);
  ASSERT_EQ(UiTest_ClickCtrl(GENWV, GENWV_CHK_IQSWAP), 1);
  ASSERT_EQ(UiTest_ClickCtrl(PREFERENCE, PREFERENCE_CMD_ACCEPT), 1);
  ASSERT_EQ(g_Settings.Project.swapIq, 1);
  UiTest_ClearPopups();
  UiTest_QueueConfirm(false);
  Choose(MBAR_FILE_NEWPRJ);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(g_Settings.Project.swapIq, 1);
  UiTest_QueueFile(other.c_str());
  UiTest_QueueConfirm(true);
  Choose(MBAR_FILE_LOADPRJ);
  EXPECT_STREQ(g_Settings.Project.projectName.c_str(), "other");
  EXPECT_EQ(UiTest_PendingAnswers(), 0);
}

// Importing 200 pulses into a project of 100 keeps 156: a popup says how
// many were not imported; the imported ones took free IDs.
TEST_F(ProjectGuardTest, ImportBeyondTheMaximumSaysHowManyWereNotImported) {
  ASSERT_EQ(InitApplication(), 1);
  mkdir(Projects().c_str(), 0755);
  const auto pulses = [](int n, const char* prefix) {
    std::string doc = "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB><PULSE_DB>";
    for (int k = 1; k <= n; ++k)
      doc += "<PULSE name=\"" + std::string(prefix) + std::to_string(k) + "\" id=\"" + std::to_string(k) + "\"/>";
    return doc + "</PULSE_DB></TV_CZ_DB>\r\n";
  };
  const std::string hundred = Projects() + "/hundred.prj", many = Projects() + "/many.prj";
  ASSERT_TRUE(WriteFileBytes(hundred, pulses(100, "own")));
  ASSERT_TRUE(WriteFileBytes(many, pulses(200, "imp")));
  UiTest_QueueFile(hundred.c_str());
  Choose(MBAR_FILE_LOADPRJ);
  ASSERT_EQ(PulseCount, 100);

  UiTest_ClearPopups();
  UiTest_QueueFile(many.c_str());
  UiTest_QueueMessageOk();
  Choose(MBAR_PULSE_PIMPORT);
  ASSERT_EQ(UiTest_Popups().size(), 2u);
  EXPECT_EQ(UiTest_Popups()[1].title, "Warning");
  EXPECT_EQ(UiTest_Popups()[1].text,
            "44 pulse(s) of the file were not imported.\nThe project holds the maximum of 256 pulses.\n"
            "See log window for details.");
  ASSERT_EQ(PulseCount, 256);
  EXPECT_STREQ(PulseTable[255].name.c_str(), "imp156");
  EXPECT_EQ(PulseTable[100].id, 201u);  // IDs the file claims for later pulses stay free
  EXPECT_EQ(Count(kPulseLibraryTag), 256);
  std::set<uint32_t> ids;
  for (int k = 0; k < PulseCount; ++k) ids.insert(PulseTable[k].id);
  EXPECT_EQ(ids.size(), 256u);
  EXPECT_EQ(*ids.rbegin(), 256u);
  EXPECT_TRUE(Logged("*** Max. number of pulses in project exceeded."));
  EXPECT_TRUE(Logged("*** Pulse ID 1 of 'imp1' is held by another record; the record gets ID 201."));
  EXPECT_EQ(g_Settings.LastPrj.str(), hundred);

  // An import that fits says nothing.
  UiTest_QueueConfirm(true);
  Choose(MBAR_FILE_NEWPRJ);
  UiTest_ClearPopups();
  UiTest_QueueFile(hundred.c_str());
  Choose(MBAR_PULSE_PIMPORT);
  EXPECT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(PulseCount, 100);
}

// ------------------------------------------------ unsaved changes

// New Project, Load Project and Exit ask only while the project holds
// changes its file does not. Each row starts from the project just loaded
// from its file, does one thing, then chooses Load Project: an edit made
// through any path (an editor field, a library command, an import, the
// header) asks; an edit undone, a save and a start-up do not; a load that
// had to renumber records counts as a change.
TEST_F(ProjectGuardTest, QuestionsComeOnlyWithUnsavedChanges) {
  ASSERT_EQ(InitApplication(), 1);
  const std::string clean = Projects() + "/clean.prj", other = Projects() + "/other.prj";
  const std::string clash = Projects() + "/clash.prj";
  const std::string tail = "</PULSE_DB><SEQUENCE_DB><SEQUENCE name=\"s\" id=\"1\"><Entry1 pid=\"1\" rep=\"1\"/>"
                           "</SEQUENCE></SEQUENCE_DB><MULTISEG_DB/><RFLIST_DB/><DATASRC_DB/></TV_CZ_DB>\r\n";
  const std::string head = "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB><PULSE_DB><PULSE id=\"1\" name=";
  ASSERT_TRUE(WriteFileBytes(clean, head + "\"p\"/>" + tail));
  ASSERT_TRUE(WriteFileBytes(other, head + "\"q\"/>" + tail));
  ASSERT_TRUE(WriteFileBytes(clash, ClashingProject()));
  // The clean file as the program writes it: showing its pulse changes nothing.
  const auto pulse = [this] { ClickItem(kPulseLibraryTag, 0); };
  UiTest_QueueFile(clean.c_str()), Choose(MBAR_FILE_LOADPRJ), pulse(), Choose(MBAR_FILE_SAVEPRJ);
  const auto title = [](const char* name) {
    ASSERT_EQ(UiTest_EnterValue(PANEL_MAIN, PANEL_MAIN_STR_PROJECT, name), 1);
  };
  const struct {
    const char* what;
    std::function<void()> act;
    bool asks;
  } rows[] = {
      {"a start-up", [] {}, false},
      {"a load", [] {}, false},
      {"a field of the pulse editor",
       [this] { ClickItem(kPulseLibraryTag, 0), UiTest_EnterValue(TAB_PEDIT, TAB_PEDIT_STR_NAME, "renamed"); }, true},
      {"an edit undone", [&] { title("radar"), title(""); }, false},
      {"a library command", [] { Choose(MBAR_PULSE_PNEW); }, true},
      {"an import", [&] { UiTest_QueueFile(other.c_str()), Choose(MBAR_PULSE_PIMPORT); }, true},
      {"the header", [&] { title("radar"); }, true},
      {"a load that renumbered records",
       [&] { UiTest_QueueFile(clash.c_str()), UiTest_QueueMessageOk(), Choose(MBAR_FILE_LOADPRJ); }, true},
      {"a save after an edit", [] { Choose(MBAR_PULSE_PNEW), Choose(MBAR_FILE_SAVEPRJ); }, false},
      // Typed and not confirmed: the command takes what the window shows.
      {"an Author typed", [] { cz::test::TypeWithoutConfirming(PANEL_MAIN, PANEL_MAIN_STR_NAME, "typed"); }, true},
      {"a name typed", [&] { pulse(), cz::test::TypeWithoutConfirming(TAB_PEDIT, TAB_PEDIT_STR_NAME, "q"); }, true},
      {"an On time typed", [&] { pulse(), cz::test::TypeWithoutConfirming(P_TIM, P_TIM_NUM_ON, "7"); }, true},
      {"a Rep. cell typed", [this] { ClickItem(kSequenceLibraryTag, 0), UiTest_TypeTableCell(TAB_SEDIT,
                                       TAB_SEDIT_TABLE_SETTINGS, MakePoint(SEQ_COL_REPS, 1), "3", false); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (&row != rows) {  // from the clean file, loaded
      UiTest_QueueFile(clean.c_str());
      if (ProjectHasUnsavedChanges()) UiTest_QueueConfirm(true);
      Choose(MBAR_FILE_LOADPRJ);
    }
    UiTest_ClearPopups();
    row.act();
    ASSERT_EQ(UiTest_PendingAnswers(), 0);
    // Load and New, answered "no", keep the project as it is.
    const int pulses = PulseCount;
    UiTest_ClearPopups();
    UiTest_QueueFile(clean.c_str());
    for (int k = 0; k < 2 && row.asks; ++k) UiTest_QueueConfirm(false);
    Choose(MBAR_FILE_LOADPRJ);
    Choose(MBAR_FILE_NEWPRJ);
    ASSERT_EQ(UiTest_PendingAnswers(), 0);
    ASSERT_EQ(UiTest_Popups().size(), row.asks ? 3u : 1u) << UiTest_Popups().back().text;
    if (row.asks) {
      EXPECT_EQ(UiTest_Popups()[1].text, "Unsaved changes will be lost.\nContinue ?");
    }
    EXPECT_EQ(PulseCount, row.asks ? pulses : 0);
  }
  // Exit without save-on-exit asks after an edit ("no" keeps the program),
  // and ends at once when the file holds the project.
  g_Settings.SavePrjOnExit = 0;
  Choose(MBAR_PULSE_PNEW);
  UiTest_ClearPopups();
  UiTest_QueueConfirm(false);
  Choose(MBAR_FILE_EXIT);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].text, "Do you want to exit Cadenza ?\nUnsaved changes will be lost.");
  EXPECT_GT(PulseCount, 0) << "No keeps the program";
  UiTest_QueueFile(clean.c_str());
  Choose(MBAR_FILE_SAVEPRJ);
  UiTest_ClearPopups();
  Choose(MBAR_FILE_EXIT);
  EXPECT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
  EXPECT_EQ(PulseCount, 0) << "the program ended";
}

// --------------------------------------------------- first Save As

// The home path's folders are made at start-up; Save As opens in Projects/
// with the project's own name (its file's, else its header's, else
// "NewProject") and ".prj"; a name typed without ".prj" gets it, and a
// file that the added extension names is not replaced without a question.
// Projects/ removed while the program runs is made again for Save As.
TEST_F(ProjectGuardTest, SaveAsProposesTheProjectsNameWithItsExtension) {
  ASSERT_EQ(InitApplication(), 1);
  for (const char* folder : {"Projects", "Waveforms", "Temp"})
    EXPECT_TRUE(std::filesystem::is_directory(home_ + "/" + folder)) << folder;
  const struct {
    const char* header;  // set on a new project first; null keeps the project
    const char* proposed;
    const char* typed;
    const char* saved;  // null: kept (the question answered "no")
    bool removed = false;  // Projects/ removed (with what it held) before
  } rows[] = {
      {"", "NewProject.prj", "mine", "mine.prj"},
      {nullptr, "mine.prj", "Demo", "Demo.prj"},
      {nullptr, "Demo.prj", "mine", nullptr},
      {nullptr, "Demo.prj", "upper.PRJ", "upper.PRJ"},
      {"radar/trials", "radar_trials.prj", "radar_trials.prj", "radar_trials.prj"},
      {nullptr, "radar_trials.prj", "radar_trials.prj", "radar_trials.prj", true},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    if (row.header != nullptr) {
      UiTest_ClearPopups();
      Choose(MBAR_FILE_NEWPRJ);  // just saved (or new): no question
      EXPECT_TRUE(UiTest_Popups().empty());
      g_Settings.Project.projectName = row.header;
    }
    const std::string pulse = "pulse" + std::to_string(++n);
    NewPulse(pulse.c_str());
    if (row.removed) std::filesystem::remove_all(Projects());
    const std::string lastPrj = g_Settings.LastPrj.str(), typed = Projects() + "/" + row.typed;
    UiTest_ClearPopups();
    UiTest_QueueFile(typed.c_str());
    if (row.saved == nullptr) UiTest_QueueConfirm(false);
    Choose(MBAR_FILE_SAVEPRJAS);
    EXPECT_EQ(UiTest_PendingAnswers(), 0);
    EXPECT_EQ(UiTest_Popups().at(0).text, Projects() + "|" + row.proposed);
    if (row.saved == nullptr) {
      EXPECT_EQ(UiTest_Popups().at(1).text, "'" + typed + ".prj' already exists.\nDo you want to replace it ?");
      EXPECT_EQ(g_Settings.LastPrj.str(), lastPrj);
      EXPECT_EQ(ReadFileBytes(typed + ".prj").find("name=\"" + pulse + "\""), std::string::npos);
      continue;
    }
    EXPECT_EQ(g_Settings.LastPrj.str(), Projects() + "/" + row.saved);
    EXPECT_NE(ReadFileBytes(Projects() + "/" + row.saved).find("name=\"" + pulse + "\""), std::string::npos);
    EXPECT_FALSE(FileExists(typed) && typed != Projects() + "/" + row.saved) << "no file without the extension";
  }
}

// ---------------------------------------------- last project not a project

// The process's address space bounded to what it maps now and `more` bytes,
// as a user's "ulimit -v" bounds it, while the object lives. Not under the
// address sanitizer, whose shadow memory takes terabytes of address space.
class AddressSpaceBound {
 public:
  explicit AddressSpaceBound(long long more) {
#if defined(__SANITIZE_ADDRESS__)
    (void)more;
#else
    long long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    const bool read = statm != nullptr && std::fscanf(statm, "%lld", &pages) == 1;
    if (statm != nullptr) std::fclose(statm);
    if (!read || getrlimit(RLIMIT_AS, &old_) != 0) return;
    rlimit bounded = old_;
    bounded.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + more);
    set_ = setrlimit(RLIMIT_AS, &bounded) == 0;
#endif
  }
  ~AddressSpaceBound() {
    if (set_) setrlimit(RLIMIT_AS, &old_);
  }
  AddressSpaceBound(const AddressSpaceBound&) = delete;
  AddressSpaceBound& operator=(const AddressSpaceBound&) = delete;

 private:
  rlimit old_ {};
  bool set_ = false;
};

// A last project that is no project file: a device, a named pipe with no
// writer (which a plain open waits on), a folder, a sparse file of 4 GB,
// one that starts as XML, one larger than the largest project. The
// start-up says why in the log, naming the file and its size, and goes on
// with an empty project, without waiting and with memory bounded; the exit
// leaves the file as it is. A document of 16-bit characters, whose NUL
// bytes are its own, still loads. The address space is bounded to 1 GiB
// more than the program maps: a file refused at its first block sets no
// memory aside for its whole size.
TEST_F(ProjectGuardTest, ALastProjectThatIsNoProjectFileStartsEmpty) {
  const std::string pipe = dir_.File("pipe.prj"), zeros = dir_.File("zeros.prj"), xml = dir_.File("xml.prj");
  const std::string huge = dir_.File("huge.prj"), wide = dir_.File("wide.prj");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  for (const auto& [path, head, size] : {std::tuple<std::string, std::string, long long>{zeros, "", 4LL << 30},
                                         {xml, "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB>", 1LL << 30},
                                         {huge, "", kMaxProjectFileBytes + 1}}) {
    ASSERT_TRUE(WriteFileBytes(path, head));
    ASSERT_EQ(truncate(path.c_str(), size), 0);
  }
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<TV_CZ_DB><PULSE_DB><PULSE name=\"w\" id=\"1\"/></PULSE_DB></TV_CZ_DB>"))
    utf16 += std::string{c, '\0'};
  ASSERT_TRUE(WriteFileBytes(wide, utf16));
  const std::string no = "*** Project file '";
  const struct {
    std::string path, reason;
  } rows[] = {
      {"/dev/zero", no + "/dev/zero' is not a regular file"},
      {pipe, no + pipe + "' is not a regular file"},
      {dir_.path(), no + dir_.path() + "' is not a regular file"},
      {zeros, no + zeros + "' (4294967296 bytes) holds a NUL byte at byte 0"},
      {xml, no + xml + "' (1073741824 bytes) holds a NUL byte at byte 33"},
      {huge, no + huge + "' is " + std::to_string(kMaxProjectFileBytes + 1) + " bytes, more than the " +
                 std::to_string(kMaxProjectFileBytes) + " bytes of the largest project"},
      {wide, ""},
  };
  bool first = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    if (!first) TearDownApplication();
    first = false;
    WriteSettings(row.path, true);
    SkipProjectLoad = 0;
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    UiTest_ClearPopups();
    {
      AddressSpaceBound bound(1LL << 30);
      ASSERT_EQ(InitApplication(), 1);
    }
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L << 10) << "kB more at the peak";
    const bool refused = !row.reason.empty();
    EXPECT_EQ(PulseCount, refused ? 0 : 1);
    EXPECT_EQ(LastProjectLoadFailed, refused ? 1 : 0);
    EXPECT_TRUE(!refused || Logged(row.reason)) << Log();
    EXPECT_EQ(Logged("** Failed to load project file."), refused);
    EXPECT_TRUE(Logged("===== Startup complete ====="));
    EXPECT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
    Choose(MBAR_FILE_EXIT);
    EXPECT_TRUE(UiTest_Popups().empty()) << UiTest_Popups().front().text;
  }
  EXPECT_EQ(std::filesystem::file_size(zeros), 4ULL << 30);
}

}  // namespace
