// Custom envelope import from text files: columns, skipped and ignored
// lines, I/Q against level data, and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Log.h"
#include "window/editors/EnvelopeImport.h"
#include "tests/support/TempDir.h"
#include "window/panels/pulse/EnvelopePages.h"

namespace {

// Function-local static so the lines outlive each call; holds every line the log sink receives
// until SetUp clears it for the next test.
std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}
// Sink handed to Log_SetLogSink: copies each logged line into Logged().
void Collect(const char* line) { Logged().emplace_back(line); }

int CountEnding(const std::string& tail) {
  int n = 0;
  for (const std::string& line : Logged())
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) ++n;
  return n;
}

// Each test starts with an empty log routed to Collect; TearDown unhooks the sink so later code
// does not write into the static vector.
class EnvelopeReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logged().clear();
    Log_SetLogSink(&Collect);
  }
  void TearDown() override { Log_SetLogSink(nullptr); }
  // Every call writes the same file name in the fixture's temporary directory, so a second call
  // replaces the first file's bytes.
  std::string Write(const std::string& text) {
    const std::string path = dir_.File("envelope.txt");
    EXPECT_TRUE(cz::test::WriteFileBytes(path, text));
    return path;
  }
  cz::test::TempDir dir_;
};

TEST_F(EnvelopeReadTest, IqColumnsSkipEmptyLinesAndIgnoreBadOnes) {
  const std::string path = Write("1.0 0.5\n\n2.0 0.25\nabc\n");
  PulseEnvelope env;
  ASSERT_EQ(ENVELOPE_READ_OK, EnvelopeReadFile(path.c_str(), IMPORT_IQ, 1, 2, &env));
  ASSERT_EQ(2, env.Count());
  ASSERT_TRUE(env.HasQ());
  EXPECT_EQ((std::vector<double>{1.0, 2.0}), env.Values());
  EXPECT_EQ((std::vector<double>{0.5, 0.25}), env.QValues());
  // Line 4 once per pass; the empty line 2 says nothing.
  EXPECT_EQ(2, CountEnding("*** Line 4 ignored."));
  EXPECT_EQ(2u, Logged().size());
}

TEST_F(EnvelopeReadTest, LevelColumnAndLineEndsOfOtherSystems) {
  const std::string path = Write("1.0 0.5 trailing words\r\n\r\n2.0,0.25\r3 ; 4\r\n");
  PulseEnvelope env;
  // Level import from column 2: text after the numbers is dropped, commas and semicolons separate
  // numbers, and a lone "\r" ends a line, so "3 ; 4" yields 4.
  ASSERT_EQ(ENVELOPE_READ_OK, EnvelopeReadFile(path.c_str(), IMPORT_LEVEL, 2, 0, &env));
  EXPECT_FALSE(env.HasQ());
  EXPECT_EQ((std::vector<double>{0.5, 0.25, 4.0}), env.Values());
  EXPECT_TRUE(Logged().empty());
}

TEST_F(EnvelopeReadTest, MissingColumnsKeepTheOldPoints) {
  const std::string path = Write("1 2\n3 4\nnan 1\n");
  PulseEnvelope env;
  ASSERT_TRUE(env.SetLevels({9.0, 9.0}));
  // No line has a third number ("nan" does not count as one), so the read reports no data and the
  // two old levels stay.
  ASSERT_EQ(ENVELOPE_READ_NO_DATA, EnvelopeReadFile(path.c_str(), IMPORT_LEVEL, 3, 0, &env));
  EXPECT_EQ((std::vector<double>{9.0, 9.0}), env.Values());
  // Nothing usable after the counting pass: there is no second pass.
  EXPECT_EQ(1, CountEnding("*** Line 1 ignored."));
  EXPECT_EQ(1, CountEnding("*** Line 3 ignored."));
  EXPECT_EQ(1, CountEnding("*** No line holds the chosen columns. The envelope is unchanged."));
}

TEST_F(EnvelopeReadTest, UnreadableFileKeepsTheOldData) {
  PulseEnvelope env;
  ASSERT_TRUE(env.SetLevels({0.5}));
  // A path that cannot be opened leaves the one old level in place.
  EXPECT_EQ(ENVELOPE_READ_OPEN_FAILED, EnvelopeReadFile(dir_.File("missing.txt").c_str(), IMPORT_LEVEL, 1, 2, &env));
  EXPECT_EQ(1, env.Count());
}

// Progress over both passes by the bytes read, rising to 100 %; a stop in
// either pass keeps the old data.
std::vector<double> g_percents;
// Percent never exceeds 100, so this start value never asks for a stop.
double g_stopAt = 1000.0;
// Returning 1 asks the reader to stop; every reported percent is kept for the checks below.
int RecordProgress(double percent) {
  g_percents.push_back(percent);
  return percent >= g_stopAt ? 1 : 0;
}

TEST_F(EnvelopeReadTest, ProgressRisesOverBothPassesAndCanStopEither) {
  std::string text;
  // 5000 lines, each "k 0.5", large enough for several progress reports per pass.
  for (int k = 0; k < 5000; ++k) text += std::to_string(k) + " 0.5\n";
  const std::string path = Write(text);
  for (const double stopAt : {1000.0, 20.0, 70.0}) {
    g_percents.clear();
    g_stopAt = stopAt;
    PulseEnvelope env;
    ASSERT_TRUE(env.SetLevels({9.0}));
    const int status = EnvelopeReadFile(path.c_str(), IMPORT_IQ, 1, 2, &env, &RecordProgress);
    ASSERT_FALSE(g_percents.empty());
    for (std::size_t k = 1; k < g_percents.size(); ++k) EXPECT_GE(g_percents[k], g_percents[k - 1]) << stopAt;
    // Only the 1000 run goes through; 20 and 70 stop in the first and second pass.
    if (stopAt > 100.0) {
      EXPECT_EQ(ENVELOPE_READ_OK, status);
      EXPECT_EQ(5000, env.Count());
      EXPECT_EQ(100.0, g_percents.back());
      // With 5000 lines, reports at 1024, 2048, 3072 and 4096 plus the end give at least five per
      // pass, ten over both.
      EXPECT_GE(g_percents.size(), 8u);  // every 1,024 lines and each pass's end
    } else {
      EXPECT_EQ(ENVELOPE_READ_CANCELLED, status) << stopAt;
      EXPECT_EQ((std::vector<double>{9.0}), env.Values()) << stopAt;
      // The stop must come soon after the threshold is passed, not at the end of the file.
      EXPECT_LT(g_percents.back(), stopAt + 30.0) << "stopped at once";
    }
  }
  // Logged() is not cleared between loop runs: one note each from the 20 and 70 runs.
  EXPECT_EQ(2, CountEnding("*** Import cancelled. The envelope is unchanged."));
}

// Reads numbers from the start of the line until the first non-number or the cap, returning how
// many it took; "inf" counts as no number.
TEST(EnvelopeScan, NumbersFromTheFrontOfALine) {
  double v[4] = {};
  EXPECT_EQ(3, ScanLeadingNumbers("  1.5\t-2e-3, 7 x 8", v, 4));
  EXPECT_EQ(1.5, v[0]);
  EXPECT_EQ(-2e-3, v[1]);
  EXPECT_EQ(7.0, v[2]);
  EXPECT_EQ(0, ScanLeadingNumbers("abc 1", v, 4));
  EXPECT_EQ(2, ScanLeadingNumbers("1 2 3", v, 2));
  EXPECT_EQ(0, ScanLeadingNumbers("inf", v, 1));
}

}  // namespace
