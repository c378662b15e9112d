// RF list operations without the page: row edits and the list end, Set
// Length, the three generator modes, the limit test, the text import and
// report, the remote path and the transfer-button rule.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window/editors/RfListEdit.h"
#include "platform/core/Random.h"
#include "instrument/InstrumentTypes.h"
#include "tests/support/TempDir.h"

namespace {

// Points 1..n of GHz values f0, f0 + 1, ... and levels -1, -2, ...
void MakeList(RfListPoints* p, int n, double f0 = 1.0) {
  // Frequencies start at f0, so every point from 0 to n-1 is nonzero and entry n keeps whatever it
  // held. MakeList(p, 3) gives 1, 2 and 3 GHz at -1, -2 and -3, and the tests treat a frequency of
  // 0 as the end of the list.
  for (int i = 0; i < n; ++i) p->Set(i, f0 + i, -1.0 - i);
}

// A random source that walks through fractions of the range in turn.
double g_fraction = 0.0;
// Replaces the random source with a repeatable walk. Each call returns the fraction g_fraction of
// the range, then advances g_fraction by 0.37 modulo 1. From 0.0 the fractions run 0, 0.37, 0.74,
// 0.11, so tests reset g_fraction before a fill to know the draws.
double Stepping(double min, double max) {
  // An inverted range returns min instead of a value below it.
  if (max < min) return min;
  const double v = min + (max - min) * g_fraction;
  // Wraps back into [0, 1), so v stays below max; 0.74 + 0.37 = 1.11 becomes 0.11.
  g_fraction = g_fraction + 0.37 >= 1.0 ? g_fraction + 0.37 - 1.0 : g_fraction + 0.37;
  return v;
}
// Always returns the bottom of the range, so the outcome cannot depend on which value a draw would
// pick.
double Lowest(double min, double) { return min; }

TEST(RfListRows, DeleteInsertAndMoveKeepTheListEnd) {
  RfListPoints p;
  MakeList(&p, 1);
  // Rows are numbered from 1: row 1 is point 0. Row 0 and rows past kMaxRfListPoints are refused.
  ASSERT_TRUE(RfList_DeleteRow(&p, 1));
  EXPECT_EQ(p.InUse(), 0) << "deleting the only point empties the list";
  // After the delete, the last slot of the array reads level 0.
  EXPECT_EQ(p.Get(kMaxRfListPoints - 1).level, 0.0);
  EXPECT_FALSE(RfList_DeleteRow(&p, 0));
  EXPECT_FALSE(RfList_DeleteRow(&p, kMaxRfListPoints + 1));

  RfListPoints q;
  MakeList(&q, 3);
  // Inserting at row 3, the last used point (3 GHz at -3), copies it into the next slot. The list
  // grows to 4 with a repeated 3 GHz entry.
  ASSERT_TRUE(RfList_InsertRow(&q, 3));
  EXPECT_EQ(q.InUse(), 4) << "insert on the last point duplicates it";
  EXPECT_EQ(q.Frequency(3), 3.0);
  EXPECT_EQ(q.Level(3), -3.0);
  // An insert at the final row has no slot after it and is refused.
  EXPECT_FALSE(RfList_InsertRow(&q, kMaxRfListPoints));

  // Row 1 has nothing above it to swap with, and the final row has nothing below it.
  EXPECT_FALSE(RfList_MoveUp(&q, 1));
  EXPECT_FALSE(RfList_MoveDown(&q, kMaxRfListPoints));
  // Row 4 is the last used point. The entry below it holds frequency 0, and swapping would move
  // that end mark inside the list.
  EXPECT_FALSE(RfList_MoveDown(&q, 4)) << "the entry below the last point ends the list";
  // Swaps rows 1 and 2, so the list runs 2, 1, 3, 3 GHz and point 1 carries the former first
  // level, -1. MoveUp on row 2 restores the order, and neither move changes InUse.
  ASSERT_TRUE(RfList_MoveDown(&q, 1));
  EXPECT_EQ(q.Frequency(0), 2.0);
  EXPECT_EQ(q.Level(1), -1.0);
  ASSERT_TRUE(RfList_MoveUp(&q, 2));
  EXPECT_EQ(q.Frequency(0), 1.0);
  EXPECT_EQ(q.InUse(), 4);
}

TEST(RfListRows, SetLengthOverwritesAndEndsTheList) {
  RfListPoints p;
  MakeList(&p, 5);
  // Set Length 3 overwrites points 0 to 2 with 1 GHz at -30 dBm and writes frequency 0 into point
  // 3, which ends the list there.
  ASSERT_TRUE(RfList_SetLength(&p, 3));
  EXPECT_EQ(p.InUse(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.Frequency(i), 1.0);
    EXPECT_EQ(p.Level(i), -30.0);
  }
  EXPECT_EQ(p.Frequency(3), 0.0);
  // Only the frequency of the end entry is cleared: points 3 and 4 keep the levels -4 and -5 from
  // MakeList.
  EXPECT_EQ(p.Level(3), -4.0) << "levels after the list stay";
  EXPECT_EQ(p.Level(4), -5.0);
  // A length past the array is refused and leaves the list at 3 points.
  EXPECT_FALSE(RfList_SetLength(&p, kMaxRfListPoints + 1));
  EXPECT_EQ(p.InUse(), 3);
  // The full length makes InUse equal to the capacity.
  ASSERT_TRUE(RfList_SetLength(&p, kMaxRfListPoints));
  EXPECT_EQ(p.InUse(), kMaxRfListPoints);
}

TEST(RfListFill, ModesStayOnTheGridAndWithinTheList) {
  RfListRecord r;
  MakeList(&r.points, 50);
  // Mode 1 for levels (mode2) writes min2 to every point, whatever the random source returns.
  r.mode2 = 1;
  r.min2 = -12.5;
  EXPECT_EQ(RfList_Fill(&r, RFLIST_LEVEL, Stepping), RFLIST_FILL_DONE);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(r.points.Level(i), -12.5);
  // Entry 50 was never set by MakeList, and the fill leaves its level at -100.
  EXPECT_EQ(r.points.Level(50), -100.0) << "the fill stops at the first frequency 0";

  // Mode 2 writes grid values min2 + k * step2. The range -20 to -10 in steps of 2.5 gives k from
  // 0 to 4, but Stepping stays below the top of the range, so k = 4 (-10 dBm) never appears.
  r.mode2 = 2;
  r.min2 = -20.0;
  r.max2 = -10.0;
  r.step2 = 2.5;
  g_fraction = 0.0;
  EXPECT_EQ(RfList_Fill(&r, RFLIST_LEVEL, Stepping), RFLIST_FILL_DONE);
  for (int i = 0; i < 50; ++i) {
    // k recovers the grid index from the level. An integer k in [0, 4) shows the value lies on the
    // grid below the maximum.
    const double k = (r.points.Level(i) + 20.0) / 2.5;
    EXPECT_EQ(k, static_cast<int>(k));
    EXPECT_GE(k, 0.0);
    EXPECT_LT(k, 4.0) << "the maximum itself is never produced";
  }
  // Step 0 (the record's default) must not divide by zero.
  r.step2 = 0.0;
  // With step 0, every level falls on min2, so point 7 reads -20.
  EXPECT_EQ(RfList_Fill(&r, RFLIST_LEVEL, Stepping), RFLIST_FILL_DONE);
  EXPECT_EQ(r.points.Level(7), -20.0);

  // Mode 4 is none of the modes 1 to 3 used elsewhere. It leaves point 0 at frequency 0, so InUse
  // drops to 0.
  r.mode = 4;
  EXPECT_EQ(RfList_Fill(&r, RFLIST_FREQUENCY, Stepping), RFLIST_FILL_DONE);
  EXPECT_EQ(r.points.InUse(), 0) << "an unknown mode writes 0, which ends the list";
}

TEST(RfListFill, UniqueRandomUsesEachPoolValueOnce) {
  RfListRecord r;
  MakeList(&r.points, 5);
  // Mode 3 draws without repetition from the pool 1.0, 1.25, 1.5, 1.75, 2.0. Five values for five
  // points means each value must appear exactly once, in whatever order the draws give.
  r.mode = 3;
  r.min = 1.0;
  r.max = 2.0;
  r.step = 0.25;
  g_fraction = 0.1;
  ASSERT_EQ(RfList_Fill(&r, RFLIST_FREQUENCY, Stepping), RFLIST_FILL_DONE);
  std::multiset<double> got;
  for (int i = 0; i < 5; ++i) got.insert(r.points.Frequency(i));
  EXPECT_EQ(got, (std::multiset<double>{1.0, 1.25, 1.5, 1.75, 2.0}));

  RfListRecord six;
  MakeList(&six.points, 6, 10.0);
  six.mode = 3;
  six.min = 1.0;
  six.max = 2.0;
  six.step = 0.25;
  // Six points but only five pool values gives POOL_SHORT. The first five frequencies still lie
  // within the pool, and point 5 keeps its MakeList value, 10 + 5 = 15.
  EXPECT_EQ(RfList_Fill(&six, RFLIST_FREQUENCY, Lowest), RFLIST_FILL_POOL_SHORT);
  for (int i = 0; i < 5; ++i) EXPECT_LE(six.points.Frequency(i), 2.0);
  EXPECT_EQ(six.points.Frequency(5), 15.0) << "the sixth entry keeps its value";

  // A pool larger than the list: the values come from the whole grid.
  RfListRecord wide;
  MakeList(&wide.points, 3);
  // The level grid from -140 to 30 in steps of 0.001 holds 170001 values, far more than three
  // points. The check fails only if all three seeded draws land in the lowest 10 dB of the 170 dB
  // span.
  wide.mode2 = 3;
  wide.min2 = -140.0;
  wide.max2 = 30.0;
  wide.step2 = 0.001;
  RandomSeedUniform(12345);
  ASSERT_EQ(RfList_Fill(&wide, RFLIST_LEVEL, RandomInRange), RFLIST_FILL_DONE);
  EXPECT_TRUE(wide.points.Level(0) > -130.0 || wide.points.Level(1) > -130.0 || wide.points.Level(2) > -130.0);

  // A zero step, or a minimum equal to the maximum (2.0 and 2.0), gives nothing to fill. The
  // result is NOTHING, and the points compare equal to the copy taken before.
  six.step = 0.0;
  RfListPoints before = six.points;
  EXPECT_EQ(RfList_Fill(&six, RFLIST_FREQUENCY, Lowest), RFLIST_FILL_NOTHING);
  six.step = 0.25;
  six.min = 2.0;
  EXPECT_EQ(RfList_Fill(&six, RFLIST_FREQUENCY, Lowest), RFLIST_FILL_NOTHING);
  EXPECT_TRUE(six.points == before);
}

// Grids whose quotient (b - a) / s falls a rounding below a whole number,
// (1.7 - 1.1) / 0.1 = 5.999999999999998: the pool still holds b, and a list
// as long as the grid is filled without "Not Enough Random Numbers".
TEST(RfListFill, UniqueRandomGridsHoldTheirMaximum) {
  struct Case {
    int set;
    double a, b, s;
    int points;
  };
  // In each seven-point case the last grid step reaches b only after rounding. The last case steps
  // 0.3 from 1.0, and its grid 1.0, 1.3, 1.6, 1.9 stops short of 2.0, so only four points fit.
  const Case cases[] = {{RFLIST_FREQUENCY, 1.1, 1.7, 0.1, 7},
                        {RFLIST_FREQUENCY, 0.1, 0.7, 0.1, 7},
                        {RFLIST_LEVEL, 0.1, 0.7, 0.1, 7},
                        {RFLIST_LEVEL, -30.3, -29.7, 0.1, 7},
                        {RFLIST_LEVEL, 1.0, 2.0, 0.3, 4}};  // 1.0 .. 1.9: no grid point at 2.0
  for (const Case& c : cases) {
    RfListRecord r;
    MakeList(&r.points, c.points, 10.0);
    // These references select the frequency or the level generator fields, so one loop body serves
    // both columns.
    int& mode = c.set == RFLIST_FREQUENCY ? r.mode : r.mode2;
    double& a = c.set == RFLIST_FREQUENCY ? r.min : r.min2;
    double& b = c.set == RFLIST_FREQUENCY ? r.max : r.max2;
    double& s = c.set == RFLIST_FREQUENCY ? r.step : r.step2;
    mode = 3, a = c.a, b = c.b, s = c.s;
    g_fraction = 0.2;
    ASSERT_EQ(RfList_Fill(&r, c.set, Stepping), RFLIST_FILL_DONE) << c.a << ".." << c.b;
    std::vector<double> got;
    for (int i = 0; i < c.points; ++i)
      got.push_back(c.set == RFLIST_FREQUENCY ? r.points.Frequency(i) : r.points.Level(i));
    std::sort(got.begin(), got.end());
    // Sorted, the values must match a + i * s within 1e-12, which shows each grid value was drawn
    // exactly once.
    for (int i = 0; i < c.points; ++i) EXPECT_NEAR(got[static_cast<size_t>(i)], c.a + i * c.s, 1e-12) << c.a;
    if (c.points == 7) {
      // The top value must equal b exactly, not a + 6 * s. For the first case, 1.1 + 6 * 0.1 can
      // differ from 1.7 in its last bits.
      EXPECT_EQ(got.back(), c.b) << "the maximum itself, " << c.a << ".." << c.b;
    }
    // One point more than the grid holds is still refused.
    MakeList(&r.points, c.points + 1, 10.0);
    // One more point than the grid holds gives POOL_SHORT.
    EXPECT_EQ(RfList_Fill(&r, c.set, Stepping), RFLIST_FILL_POOL_SHORT) << c.a;
  }
  // A negative step (from a project file) makes no grid: nothing changes.
  RfListRecord r;
  MakeList(&r.points, 3, 10.0);
  // A step of -0.1 runs away from max, so no grid forms.
  r.mode = 3, r.min = 1.1, r.max = 1.7, r.step = -0.1;
  const RfListPoints before = r.points;
  EXPECT_EQ(RfList_Fill(&r, RFLIST_FREQUENCY, Stepping), RFLIST_FILL_NOTHING);
  EXPECT_TRUE(r.points == before);
}

// The generator's fields take -140 to 30 for a frequency as for a level;
// the Fill button writes only what the table's columns take (0 to 6 GHz,
// -130 to 30 dBm), else nothing, and says which entry would lie outside.
TEST(RfListFill, TheFillButtonWritesOnlyWhatTheColumnTakes) {
  const struct {
    int set, mode;
    double a, b, s;
    // A refusal is checked as a prefix, so the mode-3 row checks only the start of its message.
    const char* refusal;  // empty: filled
  } rows[] = {
      {RFLIST_FREQUENCY, 1, 10.0, 0.0, 0.1,
       "Frequency Min 10 GHz gives entry 1 a frequency of 10 GHz, outside 0 to 6 GHz."},
      {RFLIST_FREQUENCY, 1, -5.0, 0.0, 0.1,
       "Frequency Min -5 GHz gives entry 1 a frequency of -5 GHz, outside 0 to 6 GHz."},
      {RFLIST_FREQUENCY, 1, 6.0, 0.0, 0.1, ""},
      {RFLIST_FREQUENCY, 1, 0.0, 0.0, 0.1, ""},  // a frequency of 0 ends the list, as ever
      {RFLIST_FREQUENCY, 3, 5.0, 8.0, 1.0, "Frequency Min 5 and Max 8 GHz give entry "},
      {RFLIST_FREQUENCY, 2, 1.0, 7.0, 1.0, ""},  // 1 .. 6 GHz: the maximum itself is never drawn
      {RFLIST_LEVEL, 1, -140.0, 0.0, 0.1, "Level Min -140 dBm gives entry 1 a level of -140 dBm, outside -130 to 30 dBm."},
      {RFLIST_LEVEL, 2, -130.0, 30.0, 0.5, ""},
      {RFLIST_LEVEL, 3, -130.0, 30.0, 0.5, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.set) + " mode " + std::to_string(row.mode) + " from " + std::to_string(row.a));
    RfListRecord r;
    MakeList(&r.points, 4, 1.0);
    const RfListPoints before = r.points;
    int& mode = row.set == RFLIST_FREQUENCY ? r.mode : r.mode2;
    double& a = row.set == RFLIST_FREQUENCY ? r.min : r.min2;
    double& b = row.set == RFLIST_FREQUENCY ? r.max : r.max2;
    double& s = row.set == RFLIST_FREQUENCY ? r.step : r.step2;
    mode = row.mode, a = row.a, b = row.b, s = row.s;
    // Starting at 0.9 puts the first draw near the top of each range.
    g_fraction = 0.9;
    std::string refusal;
    const int result = RfList_FillWithinColumn(&r, row.set, Stepping, &refusal);
    // An empty refusal means the row must fill. A non-empty one means the fill must return OUTSIDE
    // and write nothing.
    if (row.refusal[0] != '\0') {
      EXPECT_EQ(result, RFLIST_FILL_OUTSIDE);
      // rfind(text, 0) == 0 holds only when the message starts with the expected text.
      EXPECT_EQ(refusal.rfind(row.refusal, 0), 0u) << refusal;
      EXPECT_TRUE(r.points == before) << "nothing is written";
      continue;
    }
    EXPECT_EQ(result, RFLIST_FILL_DONE);
    // Every point left in the list must pass the column range check.
    for (int i = 0; i < r.points.InUse(); ++i) EXPECT_TRUE(RfListPointInRange(r.points.Get(i))) << i;
  }
}

TEST(RfListLimits, BoundsAreInclusiveAndDefaultsMatchNothing) {
  RfListRecord r;
  r.points.Set(0, 1.0, -10.0);
  // The default limits match nothing, so a point at 1 GHz and -10 dBm is outside them until limits
  // are set.
  EXPECT_FALSE(RfList_InLimits(r, 0));
  r.limMin = 1.0;
  r.limMax = 1.0;
  r.limMin2 = -10.0;
  r.limMax2 = -10.0;
  // The bounds are inclusive: a minimum and maximum equal to the point's own values pass.
  EXPECT_TRUE(RfList_InLimits(r, 0));
  // Lowering the level maximum to -10.5 puts the -10 level above it.
  r.limMax2 = -10.5;
  EXPECT_FALSE(RfList_InLimits(r, 0));
}

// Gives each test a temporary directory. Write puts the text into a named file there and returns
// its path.
class RfListFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    cz::test::WriteFileBytes(path, text);
    return path;
  }
  cz::test::TempDir dir_;
};

TEST_F(RfListFileTest, ImportReadsPairsSkipsBlankLinesAndEndsTheListAfterThem) {
  RfListPoints p;
  MakeList(&p, 6, 5.0);
  int imported = 0, bad = 0;
  // Each line uses a different form: spaces with a trailing word, CR LF, a blank line, a tab, a
  // comma separator, a semicolon separator and an exponent.
  const std::string path = Write("ok.txt", "  1.5  -10 comment\r\n\r\n2.25\t-20.5\n3,-30\n4; 5.5e0\n");
  ASSERT_EQ(RfList_ImportText(path.c_str(), &p, &imported, &bad), RFLIST_IMPORT_DONE);
  EXPECT_EQ(imported, 4);
  EXPECT_EQ(p.Get(0).frequency, 1.5);
  EXPECT_EQ(p.Get(0).level, -10.0);
  EXPECT_EQ(p.Get(1).level, -20.5);
  EXPECT_EQ(p.Get(2).frequency, 3.0);
  EXPECT_EQ(p.Get(3).level, 5.5);
  // Of the six old points only the four imported remain in use; the list ends right after them.
  EXPECT_EQ(p.InUse(), 4) << "no point of the old list after the imported ones";

  // A file of blank lines returns DONE and keeps the list from the previous import.
  EXPECT_EQ(RfList_ImportText(Write("blank.txt", "\n \n").c_str(), &p, &imported, &bad), RFLIST_IMPORT_DONE);
  EXPECT_EQ(p.InUse(), 4) << "a file without a point leaves the list";
  // A file that does not exist returns OPEN_FAILED.
  EXPECT_EQ(RfList_ImportText(dir_.File("missing.txt").c_str(), &p, &imported, &bad), RFLIST_IMPORT_OPEN_FAILED);
}

TEST_F(RfListFileTest, ImportStopsAtABadLineWithItsNumber) {
  struct Case {
    std::string text;
    int line;
    int result = RFLIST_IMPORT_BAD_LINE;
  };
  // Blank lines count; CR LF is one line end. A line longer than any import
  // takes (a binary picked through "*.*") ends the import at once, named.
  const Case cases[] = {{"1 -10\r\n\r\n7\r\n2 -20\r\n", 3},
                        {"1 -10\nabc def\n", 2},
                        {"6.5 -10\n", 1},       // above 6 GHz
                        {"1 -131\n", 1},        // below -130 dBm
                        {"1 nan\n", 1},
                        {"2.5 -10\n0 -20\n3.5 -30\n", 2},  // 0 GHz ends the list: 3.5 would never be used
                        {"0x1 -10\n", 1},
                        {"1.0x -10\n", 1},
                        {"1 -10\n2,5 -10\n", 2},  // a decimal comma, not 2 GHz at 5 dBm
                        // The report's form: a heading without its table, a
                        // plain line among report lines and the other way
                        // round, anything after the mark.
                        {"Project : p\nAuthor  : a\n", 1},
                        {"Project : p\n\n=====\n    1    1.5    -10.00    P\n2.5 -3\n", 5},
                        {"    1    1.5    -10.00    P\n2.5 -3\n", 2},
                        {"1.5 -10\n    2    2.25    -20.50    F\n", 2},
                        {"=====\n    1    1.5    -10.00    P x\n", 2},
                        {"=====\n    0    1.5    -10.00    P\n", 2},
                        {"1 -10\n" + std::string(cz::kImportLineLimit + 1, '7') + "\n2 -20\n", 2,
                         RFLIST_IMPORT_LINE_TOO_LONG},
                        {"1 -10\n\r\n" + std::string(3 * cz::kLinePieceBytes, '\0'), 3, RFLIST_IMPORT_LINE_TOO_LONG}};
  for (const Case& c : cases) {
    RfListPoints p;
    int imported = 0, bad = 0;
    const std::string path = Write("bad.txt", c.text);
    EXPECT_EQ(RfList_ImportText(path.c_str(), &p, &imported, &bad), c.result) << c.text;
    EXPECT_EQ(bad, c.line) << c.text;
    EXPECT_EQ(imported, 0) << c.text;
    EXPECT_EQ(p.StoredCount(), 0) << "the points stay as they were: " << c.text;
  }
}

TEST_F(RfListFileTest, ImportTakesAtMostTheListSize) {
  std::string text;
  // There are kMaxRfListPoints + 20 valid lines, then a bad one. The import stops at capacity, so
  // the bad line is never reached, and bad names line kMaxRfListPoints + 1, the first line not
  // taken.
  for (int i = 0; i < kMaxRfListPoints + 20; ++i) text += "1.0 -10\n";
  text += "bad line\n";
  RfListPoints p;
  int imported = 0, bad = 0;
  EXPECT_EQ(RfList_ImportText(Write("big.txt", text).c_str(), &p, &imported, &bad), RFLIST_IMPORT_DONE);
  EXPECT_EQ(imported, kMaxRfListPoints);
  EXPECT_EQ(bad, kMaxRfListPoints + 1) << "the first line not imported is named";
}

TEST_F(RfListFileTest, ReportMarksEachPointAndIsWrittenWhole) {
  RfListRecord r;
  r.name = "Hop";
  r.points.Set(0, 1.0, -10.0);
  r.points.Set(1, 2.5, -40.0);
  r.limMin = 0.5;
  r.limMax = 2.0;
  r.limMin2 = -20.0;
  r.limMax2 = 0.0;
  const RfListReportHeader h{"Proj", "Ann", "2026-12-09", "1.0"};
  // Levels print with two decimals and frequencies with six. A point inside all limits gets P.
  // Point 2 lies outside them (2.5 GHz above 2.0, and -40 below -20) and gets F, one column
  // further right.
  const std::string expected =
      "Project : Proj\nAuthor  : Ann\nDate    : 2026-12-09\nVersion : 1.0\n\n"
      "RF List : Hop\n\n"
      "Lev min : -20.00\nLev max : 0.00\nF   min : 0.500000\nF   max : 2.000000\n\n"
      "Entry    Frequency [GHz]        Level [dBm]     Limit\n"
      "=====================================================\n"
      "    1           1.000000             -10.00        P\n"
      "    2           2.500000             -40.00         F\n";
  EXPECT_EQ(RfList_ReportText(r, h), expected);
  const std::string path = dir_.File("report.txt");
  // After a successful write the file holds exactly the report text, and the name with .part
  // appended reads empty.
  ASSERT_TRUE(RfList_WriteReport(path.c_str(), r, h));
  EXPECT_EQ(cz::test::ReadFileBytes(path), expected);
  EXPECT_TRUE(cz::test::ReadFileBytes(path + ".part").empty());
  // A directory that does not exist makes the write fail.
  EXPECT_FALSE(RfList_WriteReport(dir_.File("no/such/dir/r.txt").c_str(), r, h));

  RfListRecord empty;
  const std::string text = RfList_ReportText(empty, h);
  // A record with no points still ends its report with the 53-character rule line and its newline,
  // the last 54 characters.
  EXPECT_EQ(text.substr(text.size() - 54), "=====================================================\n");
}

TEST(RfListRemote, PathsFollowTheInstrumentsFileSystem) {
  // With false, a bare file name is joined to the second directory. A directory without a trailing
  // backslash, such as "D:", gets one added.
  EXPECT_EQ(RfList_RemotePath("list.lsw", false, "/hdd/", "D:\\lists\\"), "D:\\lists\\list.lsw");
  EXPECT_EQ(RfList_RemotePath("list.lsw", false, "/hdd/", "D:"), "D:\\list.lsw");
  // A name with its own drive, or one starting with a backslash, is returned unchanged, as is the
  // two-character name "ab".
  EXPECT_EQ(RfList_RemotePath("E:x.lsw", false, "/hdd/", "D:\\"), "E:x.lsw");
  EXPECT_EQ(RfList_RemotePath("\\l.lsw", false, "/hdd/", "D:\\"), "\\l.lsw");
  EXPECT_EQ(RfList_RemotePath("ab", false, "/hdd/", "D:\\"), "ab");
  // With true, the first directory is used and gets a slash added if it lacks one ("/hdd"). A name
  // starting with / is kept as it is.
  EXPECT_EQ(RfList_RemotePath("l.lsw", true, "/hdd/", "D:\\"), "/hdd/l.lsw");
  EXPECT_EQ(RfList_RemotePath("/var/l.lsw", true, "/hdd/", "D:\\"), "/var/l.lsw");
  EXPECT_EQ(RfList_RemotePath("l.lsw", true, "/hdd", "D:\\"), "/hdd/l.lsw");
}

TEST(RfListRemote, TransferButtonsNeedAFileAndASuitableInstrument) {
  RfListRecord r;
  // A default record leaves the buttons active for INSTR_KALDRA and dims them for the other two
  // instruments. Clearing remoteFile dims them even for INSTR_KALDRA.
  EXPECT_FALSE(RfList_TransferDimmed(r, INSTR_KALDRA));
  EXPECT_TRUE(RfList_TransferDimmed(r, INSTR_LUMBRA));
  EXPECT_TRUE(RfList_TransferDimmed(r, INSTR_LUMBRIX));
  r.remoteFile = "";
  EXPECT_TRUE(RfList_TransferDimmed(r, INSTR_KALDRA));
}

}  // namespace
