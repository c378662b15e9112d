// The plug-in loader against the test plug-ins of tests/shell/core/plugins: which
// libraries enter the table, in which order, with which log lines, and
// which entry points each one had called.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model/Log.h"
#include "model/PluginLoader.h"
#include "window/toolkit/TestDriver.h"
#include "tests/support/OffscreenApp.h"
#include "tests/support/TempDir.h"

namespace {

// Tests the plug-in loader end to end against folders of test libraries, judging it by its module
// table, its log output and a journal file of calls. The loader's log goes through CaptureLog into
// g_log, and FixedClock makes every line start with the same kStamp, so expected lines can be
// compared whole. Each plug-in appends its calls to the journal file named by
// CADENZA_PLUGIN_JOURNAL. SetUp must run before any load so that the sink, the clock and the
// variable are in place; TearDown undoes all three and clears the plugin folder.
std::vector<std::string> g_log;
void CaptureLog(const char* text) { g_log.emplace_back(text); }
// The clock is fixed at 1:02:03, which is exactly the time that kStamp spells, followed by the
// loader's separator.
void FixedClock(int* h, int* m, int* s) { *h = 1; *m = 2; *s = 3; }
constexpr const char* kStamp = "01:02:03   ";

// getline drops each '\n', and a trailing newline adds no empty last element, so "a x\nb y\n"
// gives two entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string Cwd() {
  char buf[4096];
  // An empty string stands for a failed getcwd, for example a path longer than the 4096-byte
  // buffer.
  return getcwd(buf, sizeof buf) ? buf : "";
}

class PluginLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cz::test::OffscreenApp();
    g_log.clear();
    Log_SetClock(FixedClock);
    Log_SetLogSink(CaptureLog);
    journal_ = dir_.File("journal.txt");
    // The journal lives in this test's fresh TempDir, so call counts start at zero, and overwrite
    // 1 replaces any path left by an earlier test.
    setenv("CADENZA_PLUGIN_JOURNAL", journal_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CADENZA_PLUGIN_JOURNAL");
    // Clearing the folder keeps a later test from loading this test's libraries by default.
    SetPluginFolder("");
    Log_SetLogSink(nullptr);
    Log_SetClock(nullptr);
  }
  std::vector<std::string> Journal() const { return Lines(cz::test::ReadFileBytes(journal_)); }
  int LogCount(const std::string& line) const {
    // kStamp + line makes a std::string, and std::count needs whole-line equality, so a line that
    // only contains the text does not count.
    return static_cast<int>(std::count(g_log.begin(), g_log.end(), kStamp + line));
  }

  cz::test::TempDir dir_;
  std::string journal_;
};

// The whole folder of good and bad libraries, loaded once and shut down.
TEST_F(PluginLoaderTest, AcceptsGoodModulesAndRefusesEachBadOneWithItsLine) {
  const std::string folder = cz::test::BuildDir() + "/tests/shell/core/Plugins";
  SetPluginFolder(folder);
  const std::string before = Cwd();
  LoadPlugins();
  // LoadPlugins may change directory while it scans, but it must come back to the directory it
  // started in.
  EXPECT_EQ(Cwd(), before) << "the working directory is restored";

  // Only the good ones, in file-name order.
  ASSERT_EQ(ModuleCount, 4);
  EXPECT_EQ(ModuleTable[0].Name, "Good Modulation");
  EXPECT_EQ(ModuleTable[1].Name, "Good Report");
  EXPECT_EQ(ModuleTable[2].Name, "Both Engines");
  EXPECT_EQ(ModuleTable[3].Name, "") << "a plug-in that writes nothing leaves an empty name";
  EXPECT_EQ(ModuleTable[3].Type, "jitter");
  EXPECT_EQ(ModuleTable[0].Version, "1.0");

  // Entry points by type.
  const ModuleEntry& mod = ModuleTable[0];
  EXPECT_NE(mod.Engine, nullptr);
  EXPECT_EQ(mod.Engine2, nullptr);
  EXPECT_NE(mod.SetParam, nullptr);
  EXPECT_EQ(mod.ReportSetParam, nullptr);
  EXPECT_EQ(mod.SetValue, nullptr);
  EXPECT_NE(mod.Error, nullptr);
  EXPECT_NE(mod.Shutdown, nullptr);
  const ModuleEntry& rep = ModuleTable[1];
  EXPECT_NE(rep.ReportSetParam, nullptr);
  EXPECT_NE(rep.SetValue, nullptr);
  EXPECT_EQ(rep.SetParam, nullptr);
  EXPECT_EQ(rep.Engine, nullptr);
  EXPECT_NE(ModuleTable[2].Engine, nullptr) << "mod_engine wins";
  EXPECT_EQ(ModuleTable[2].Engine2, nullptr) << "mod_engine_2 is not bound beside mod_engine";

  // Author and comment: present and sanitised, or empty.
  EXPECT_EQ(mod.Author, "Test Author");
  // The source text "and\t~tilde " plus two bytes above 127 and 0x7F becomes "and tilde" followed
  // by four spaces: one for the original space and one for each of the three bytes. The tab and
  // the tilde turn into spaces, while '\n' and "\r\n" are kept.
  EXPECT_EQ(mod.Comment, "Line one and tilde    \nLine two\r\n");
  EXPECT_EQ(rep.Author, "");
  EXPECT_EQ(rep.Comment, "");

  // One refusal line per bad library, with its exact text.
  EXPECT_EQ(LogCount("Searching for plugins under " + folder + "..."), 1);
  EXPECT_EQ(LogCount("  *** Failed to load DLL. Probably incompatible format."), 1);
  EXPECT_EQ(LogCount("  *** Invalid module (cannot determine type). Unloading."), 1);
  EXPECT_EQ(LogCount("  *** Invalid module type (equaliser). Unloading."), 1);
  EXPECT_EQ(LogCount("  *** Module with the same name was already loaded. Unloading."), 1);
  EXPECT_EQ(LogCount("  *** Init failed. Unloading."), 1);
  EXPECT_EQ(LogCount("  *** Failed to locate module error function. Unloading."), 1);
  EXPECT_EQ(LogCount("  *** Failed to locate module mod_setvalue() function. Unloading."), 1);
  EXPECT_EQ(LogCount("    loaded as 'Good Modulation' ,1.0"), 1);
  EXPECT_EQ(LogCount("  Found module " + folder + "/bad.so, Attempting to load..."), 1);
  // An entry named folder.so must not appear in any log line, not even in a "Found module" line.
  for (const std::string& line : g_log) EXPECT_EQ(line.find("folder.so"), std::string::npos) << line;

  ShutdownPlugins();
  const std::vector<std::string> j = Journal();
  // Journal entries have the form "<tag> <call>", and a match must be exact, so
  // "01_good_modulation mod_init" counts only that build's init.
  auto calls = [&](const std::string& entry) { return std::count(j.begin(), j.end(), entry); };
  for (const char* good : {"01_good_modulation", "02_good_report", "08_both_engines", "09_empty_name"}) {
    EXPECT_EQ(calls(std::string(good) + " mod_init"), 1) << good;
    EXPECT_EQ(calls(std::string(good) + " mod_shutdown"), 1) << good;
  }
  // Refused before init: never initialised, never shut down.
  for (const char* bad : {"03_no_type", "04_unknown_type", "05_duplicate_name", "07_no_error",
                          "10_report_without_setvalue"}) {
    EXPECT_EQ(calls(std::string(bad) + " mod_init"), 0) << bad;
    EXPECT_EQ(calls(std::string(bad) + " mod_shutdown"), 0) << bad;
  }
  EXPECT_EQ(calls("03_no_type mod_ver"), 0) << "nothing is called after a missing mod_type";
  EXPECT_EQ(calls("04_unknown_type mod_ver"), 0);
  // A failed init is not followed by a shutdown.
  EXPECT_EQ(calls("06_init_fails mod_init"), 1);
  EXPECT_EQ(calls("06_init_fails mod_shutdown"), 0);
  // Load order of the good module's texts.
  std::vector<std::string> first;
  for (const std::string& e : j)
    if (e.rfind("01_good_modulation ", 0) == 0) first.push_back(e.substr(19));
  EXPECT_EQ(first, (std::vector<std::string>{"mod_type", "mod_ver", "mod_name", "mod_author",
                                              "mod_comment", "mod_init", "mod_shutdown"}));
}

// Each library in this folder names itself after its own file, so all 33 names differ and none is
// refused as a duplicate.
TEST_F(PluginLoaderTest, TableTakesAtMost32ModulesAndSkipsTheRestWithALine) {
  const std::string folder = cz::test::BuildDir() + "/tests/shell/core/PluginsFull";
  SetPluginFolder(folder);
  LoadPlugins();
  ASSERT_EQ(ModuleCount, CZ_MAX_MODULES);
  EXPECT_EQ(ModuleTable[0].Name, "m01.so");
  EXPECT_EQ(ModuleTable[31].Name, "m32.so");
  EXPECT_EQ(LogCount("  *** Module table full (32 modules). Skipping " + folder + "/m33.so."), 1);
  const std::vector<std::string> j = Journal();
  // Every build here shares the tag "many", so the journal should hold exactly one mod_init per
  // module that entered the table.
  EXPECT_EQ(std::count(j.begin(), j.end(), "many mod_init"), 32) << "the 33rd is never loaded";
}

TEST_F(PluginLoaderTest, MissingFolderLeavesAnEmptyTableAndTheWorkingDirectory) {
  SetPluginFolder(dir_.File("no-such-folder"));
  const std::string before = Cwd();
  // The OK answer is queued before the call so the error popup shown on the missing folder is
  // dismissed.
  UiTest_QueueMessageOk();
  LoadPlugins();
  EXPECT_EQ(ModuleCount, 0);
  EXPECT_EQ(Cwd(), before);
  ASSERT_EQ(UiTest_Popups().size(), 1u);
  EXPECT_EQ(UiTest_Popups()[0].title, "Error");
  EXPECT_EQ(UiTest_Popups()[0].text, "Cannot set plugin search directory.");
}

TEST(SanitizeModuleText, KeepsLineBreaksAndPrintableRangeOnly) {
  // Tab, '~', 0x7F, 0x80, 0xFF and 0x01 each become a space, while '}' and "\r\n" stay, giving "a
  // b c}" then three spaces, "\r\n", a space and "z".
  char text[] = "a\tb~c}\x7F\x80\xFF\r\n\x01z";
  SanitizeModuleText(text);
  EXPECT_STREQ(text, "a b c}   \r\n z");
  // A null pointer must be accepted and return without touching memory.
  SanitizeModuleText(nullptr);  // left alone
  char empty[] = "";
  SanitizeModuleText(empty);
  EXPECT_STREQ(empty, "");
}

}  // namespace
