// Bounded texts, local paths, C-locale numbers, the lines of imported files
// and the marks of the program's own kinds of file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <vector>

#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "platform/core/FileKind.h"
#include "platform/core/LineReader.h"
#include "platform/core/Paths.h"
#include "platform/core/TagText.h"
#include "platform/core/TypedNumber.h"
#include "tests/support/TempDir.h"

using namespace cz;

TEST(BoundedText, CutsOnUtf8BoundaryAndNeverOverflows) {
  char field[6];
  std::memset(field, 'x', sizeof field);
  // "ab" + U+00E9 (2 bytes) + U+20AC (3 bytes): 7 bytes, field holds 5.
  EXPECT_FALSE(CopyText(field, "ab\xC3\xA9\xE2\x82\xAC"));
  EXPECT_STREQ(field, "ab\xC3\xA9");  // the euro sign would not fit whole
  EXPECT_TRUE(CopyText(field, "abcde"));
  EXPECT_STREQ(field, "abcde");
  EXPECT_FALSE(CopyText(field, "abcdef"));
  EXPECT_STREQ(field, "abcde");
  // Invalid UTF-8 is kept byte by byte rather than dropped.
  EXPECT_FALSE(CopyText(field, "\xFF\xFE\xC3zzzz"));
  EXPECT_EQ(std::strlen(field), 5u);

  Text<4> t("abc");
  EXPECT_EQ(t, "abc");
  EXPECT_FALSE(t.AssignExact("abcd"));
  EXPECT_EQ(t, "abc");  // refused, unchanged
  EXPECT_TRUE(t.AssignExact("xy"));
  EXPECT_FALSE(t.Append("zw"));
  EXPECT_EQ(t, "xyz");
}

TEST(BoundedText, InvalidUtf8IsReplaced) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::string valid = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 1- to 4-byte characters
  EXPECT_EQ(ValidUtf8(valid), valid);
  EXPECT_EQ(ValidUtf8("10 \xB5s"), "10 " + r + "s");           // a Latin-1 byte
  EXPECT_EQ(ValidUtf8("\xE2\x82"), r + r);                     // cut at the end
  EXPECT_EQ(ValidUtf8("\xC0\xAF"), r + r);                     // overlong '/'
  EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), r + r + r);             // a surrogate
  EXPECT_EQ(ValidUtf8("\xF4\x90\x80\x80"), r + r + r + r);     // beyond U+10FFFF
}

TEST(BoundedText, CharactersAsTheUserCountsThem) {
  EXPECT_EQ(Utf8CharCount(""), 0u);
  EXPECT_EQ(Utf8CharCount("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(Utf8CharCount("\xFF\xC3"), 2u);  // bytes of no character count one each
}

// Braces of a tag's text: pairs stay, the others become parentheses.
TEST(TagText, UnpairedBracesBecomeParentheses) {
  const struct {
    const char* text;
    const char* paired;
    std::size_t unpaired;
  } rows[] = {
      {"{REPORT PLUGIN: T1} radar burst", "{REPORT PLUGIN: T1} radar burst", 0},
      {"ACME {lab}", "ACME {lab}", 0},
      {"gain}{SAMPLES:7", "gain)(SAMPLES:7", 2},
      {"{{a}", "({a}", 1},
      {"}}{x}{", ")){x}(", 3},
      {"{a{b}c}", "{a{b}c}", 0},
  };
  for (const auto& row : rows) {
    std::size_t replaced = 99;
    EXPECT_EQ(WithPairedBraces(row.text, &replaced), row.paired) << row.text;
    EXPECT_EQ(replaced, row.unpaired) << row.text;
    EXPECT_EQ(UnpairedBraceCount(row.text), row.unpaired) << row.text;
  }
}

TEST(Paths, StoredPathsBecomeHostPaths) {
  EXPECT_EQ(HostPath("Temp\\WV-DATA.TMP"), "Temp/WV-DATA.TMP");
  EXPECT_EQ(HostPath("C:\\data\\a.wv"), "/data/a.wv");
  EXPECT_EQ(HostPath("/home/u/a.prj"), "/home/u/a.prj");
  // A host path (what a file dialog returns) keeps a '\' that is part of a
  // name; a stored relative path behind a host folder takes '/' for it.
  EXPECT_EQ(HostPath("/home/u/Radar\\v2.prj"), "/home/u/Radar\\v2.prj");
  EXPECT_EQ(BaseName("/home/u/Radar\\v2.prj"), "Radar\\v2.prj");
  EXPECT_EQ(JoinPath("/home/u/Radar\\", "v2.prj"), "/home/u/Radar\\/v2.prj");
  EXPECT_EQ(JoinPath("/home/u", "Projects\\a.prj"), "/home/u/Projects/a.prj");
  EXPECT_TRUE(IsAbsolutePath("\\x"));
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_TRUE(IsAbsolutePath("D:\\x"));
  EXPECT_FALSE(IsAbsolutePath("x\\y"));
  EXPECT_EQ(JoinPath("/home/u/", "Temp\\"), "/home/u/Temp/");
  EXPECT_EQ(JoinPath("/home/u", "\\abs"), "/abs");
  EXPECT_EQ(DirName("/a/b/c.wv"), "/a/b");
  EXPECT_EQ(BaseName("a\\b\\c.wv"), "c.wv");
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
}

TEST(CLocale, NumbersIgnoreTheUserLocale) {
  const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (german == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps makes it)";
  char buf[32];
  SnprintfC(buf, sizeof buf, "%f", 1.5);
  EXPECT_STREQ(buf, "1.500000");
  EXPECT_EQ(FormatC("%.3f|%s", 2.25, "x"), "2.250|x");
  EXPECT_DOUBLE_EQ(StrtodC("3.75", nullptr), 3.75);
  double d = 0;
  EXPECT_EQ(SscanfC("4.5", "%lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, 4.5);
  std::setlocale(LC_ALL, "C");
}

// A number shown with the digits that tell it apart, never rounded into
// another number.
TEST(CLocale, FixedRealsReadBackExactly) {
  const struct {
    double value;
    int minDigits;
    const char* text;
  } rows[] = {{0.00001, 3, "0.00001"}, {0.1, 0, "0.1"}, {300.0, 0, "300"}, {0.1, 3, "0.100"},
              {-140.0, 6, "-140.000000"}, {1e-300, 0, "1e-300"}};
  for (const auto& row : rows) EXPECT_EQ(FixedRealC(row.value, row.minDigits), row.text) << row.value;
}

// A typed text is one whole decimal number in the C locale or none; a
// German locale changes nothing.
TEST(TypedNumber, TheWholeTextIsOneNumberOrNone) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  const struct {
    const char* text;
    bool whole;
    int status;
    double value;
  } rows[] = {
      {"1.5", false, TYPED_NUMBER_OK, 1.5},        {" 2 ", true, TYPED_NUMBER_OK, 2.0},
      {"\t-3e2\t", true, TYPED_NUMBER_OK, -300.0}, {"+.5", false, TYPED_NUMBER_OK, 0.5},
      {"5.", true, TYPED_NUMBER_OK, 5.0},          {"1e3", true, TYPED_NUMBER_OK, 1000.0},
      {"2.0", true, TYPED_NUMBER_OK, 2.0},         {"1e-400", false, TYPED_NUMBER_BEYOND_DOUBLE, 0},
      {"1,5", false, TYPED_NUMBER_NONE, 0},        {"abc", false, TYPED_NUMBER_NONE, 0},
      {"12abc", false, TYPED_NUMBER_NONE, 0},      {"0x10", false, TYPED_NUMBER_NONE, 0},
      {"", false, TYPED_NUMBER_NONE, 0},           {"  ", false, TYPED_NUMBER_NONE, 0},
      {".", false, TYPED_NUMBER_NONE, 0},          {"1e", false, TYPED_NUMBER_NONE, 0},
      {"- 1", false, TYPED_NUMBER_NONE, 0},        {"inf", false, TYPED_NUMBER_NONE, 0},
      {"nan", false, TYPED_NUMBER_NONE, 0},        {"1 2", false, TYPED_NUMBER_NONE, 0},
      {"2.9", true, TYPED_NUMBER_FRACTION, 0},     {"7.000001", true, TYPED_NUMBER_FRACTION, 0},
      {"1e400", false, TYPED_NUMBER_BEYOND_DOUBLE, 0}, {"-1e400", true, TYPED_NUMBER_BEYOND_DOUBLE, 0},
      // Whole or not by the digits typed, not by the double they round to.
      {"1e-400", true, TYPED_NUMBER_BEYOND_DOUBLE, 0}, {"1.0000000000000000001", true, TYPED_NUMBER_FRACTION, 0},
      {"1e-300", false, TYPED_NUMBER_OK, 1e-300},  {"0e-999", false, TYPED_NUMBER_OK, 0.0},
      {"0.0e-400", true, TYPED_NUMBER_OK, 0.0},    {"12.5e1", true, TYPED_NUMBER_OK, 125.0},
      {"1250e-2", true, TYPED_NUMBER_FRACTION, 0}, {"1200e-2", true, TYPED_NUMBER_OK, 12.0},
      {"-0.00", true, TYPED_NUMBER_OK, -0.0},      {"5e99999999999", true, TYPED_NUMBER_BEYOND_DOUBLE, 0},
  };
  for (const auto& row : rows) {
    double v = -99.0;
    EXPECT_EQ(ReadTypedNumber(row.text, row.whole, &v), row.status) << '"' << row.text << '"';
    EXPECT_EQ(v, row.status == TYPED_NUMBER_OK ? row.value : -99.0) << '"' << row.text << '"';
  }
  std::setlocale(LC_ALL, "C");
}

TEST(TypedNumber, EntriesAreTakenLimitedOrRefusedWithTheirRange) {
  const NumberRange length{1, 10000, true, false};
  const NumberRange stop{0, 1e300, false, true};
  const std::string long300(300, '7');
  const struct {
    const char* text;
    NumberRange range;
    int outcome;
    double value;
    std::string message;
  } rows[] = {
      {"250", length, ENTRY_TAKEN, 250, ""},
      {"20000", length, ENTRY_LIMITED, 10000, "Set Length takes whole numbers from 1 to 10000: 20000 brought to 10000."},
      {"-5", length, ENTRY_LIMITED, 1, "Set Length takes whole numbers from 1 to 10000: -5 brought to 1."},
      {"2.9", length, ENTRY_REFUSED, 0,
       "Error: Set Length takes whole numbers from 1 to 10000: \"2.9\" not taken."},
      {long300.c_str(), length, ENTRY_LIMITED, 10000,
       "Set Length takes whole numbers from 1 to 10000: 77777777777777777777... brought to 10000."},
      {"0", stop, ENTRY_REFUSED, 0, "Error: Set Length takes numbers above 0: \"0\" not taken."},
      {"1e-9", stop, ENTRY_TAKEN, 1e-9, ""},
  };
  for (const auto& row : rows) {
    const NumberEntry e = EnterTypedNumber(row.text, row.range, "Set Length");
    EXPECT_EQ(e.outcome, row.outcome) << row.text;
    if (row.outcome != ENTRY_REFUSED) {
      EXPECT_EQ(e.value, row.value) << row.text;
    }
    EXPECT_EQ(e.message, row.message);
  }
  EXPECT_EQ(NumberRangeText(NumberRange{}), "numbers");
  EXPECT_EQ(NumberRangeText(NumberRange{-1e300, 6, false, false}), "numbers up to 6");
  EXPECT_EQ(EnterNumber(1.5, length, "OVS").message, "Error: OVS takes whole numbers from 1 to 10000: \"1.5\" not taken.");
}

// Lines of every system's ends, a CR LF split between two pieces, a kept
// width, a line beyond the limit (named, and nothing after it read), a
// folder and a pipe; the progress function sees every piece and stops the
// reading.
TEST(LineReader, LinesInPiecesEndAtTheFirstLineBeyondTheLimit) {
  cz::test::TempDir dir;
  const std::string split = std::string(kLinePieceBytes - 1, 'a') + "\r\nb\n";
  const struct {
    const char* what;
    std::string text;
    std::size_t keep, limit;
    std::vector<std::string> lines;
    LineReader::Result last;
    long long lastLine;
  } rows[] = {
      {"LF, CR, CR LF, no end", "1\n2\r3\r\n\r\n4", 10, 100, {"1", "2", "3", "", "4"}, LineReader::kEnd, 5},
      {"byte-order mark", "\xEF\xBB\xBFx\n", 10, 100, {"x"}, LineReader::kEnd, 1},
      {"kept width", "abcdef\ng\n", 3, 100, {"abc", "g"}, LineReader::kEnd, 2},
      {"CR LF across pieces", split, 2, kLinePieceBytes, {"aa", "b"}, LineReader::kEnd, 2},
      {"a line at the limit", std::string(100, 'x') + "\ny", 4, 100, {"xxxx", "y"}, LineReader::kEnd, 2},
      {"a line beyond the limit", "ok\n" + std::string(101, 'x') + "\nlater\n", 4, 100, {"ok"},
       LineReader::kTooLong, 2},
      {"a binary of one long line", "1 2\n" + std::string(3 * kLinePieceBytes, '\0'), 8, kImportLineLimit, {"1 2"},
       LineReader::kTooLong, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.File("in.txt");
    ASSERT_TRUE(cz::test::WriteFileBytes(path, row.text));
    int pieces = 0;
    LineReader reader(row.keep, row.limit, [&pieces](double) { return ++pieces, 0; });
    ASSERT_TRUE(reader.Open(path));
    reader.SkipByteOrderMark();
    std::vector<std::string> lines;
    std::string line;
    LineReader::Result r;
    while ((r = reader.Next(&line)) == LineReader::kLine) lines.push_back(line);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(r, row.last);
    EXPECT_EQ(reader.Next(&line), row.last) << "the reading stays ended";
    EXPECT_EQ(reader.LineNumber(), row.lastLine);
    // Every piece is announced, and the piece after a line beyond the
    // limit is never read.
    EXPECT_LE(pieces, static_cast<int>(row.text.size() / kLinePieceBytes) + 2);
  }
  // A stop from the progress function ends the reading with kStopped.
  const std::string big = dir.File("big.txt");
  ASSERT_TRUE(cz::test::WriteFileBytes(big, std::string(4 * kLinePieceBytes, '\n')));
  LineReader stopped(10, 100, [](double fraction) { return fraction > 0.4 ? 1 : 0; });
  ASSERT_TRUE(stopped.Open(big));
  std::string line;
  LineReader::Result r;
  while ((r = stopped.Next(&line)) == LineReader::kLine) {
  }
  EXPECT_EQ(r, LineReader::kStopped);
  EXPECT_LT(stopped.LineNumber(), static_cast<long long>(4 * kLinePieceBytes));
  // A folder opens and fails its first read; a pipe is refused at the open.
  LineReader folder(10);
  ASSERT_TRUE(folder.Open(dir.path()));
  EXPECT_EQ(folder.Next(&line), LineReader::kReadFailed);
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  LineReader pipe(10);
  EXPECT_FALSE(pipe.Open(fifo));
  EXPECT_EQ(pipe.Error(), ENODEV);
}

// The marks by which a writer knows a file of its own kind from a file of
// the user's that a project happens to name.
TEST(FileKind, EachKindIsKnownByItsFirstBytes) {
  const struct {
    FileKind kind;
    std::string start;
    bool own;
  } rows[] = {
      {FileKind::kWaveform, "{TYPE: Kaldra-WV,0}{DATE:2026-01-01;00:00:00}", true},
      {FileKind::kWaveform, "{TYPE:", true},
      {FileKind::kWaveform, "ssh-ed25519 AAAAC3Nza user@host\n", false},
      {FileKind::kWaveform, " {TYPE: x}", false},
      {FileKind::kWaveform, "", false},
      {FileKind::kProject, "<?xml version=\"1.0\"?>\r\n<TV_CZ_DB>\r\n<PROJECT>", true},
      {FileKind::kProject, "\xEF\xBB\xBF<!-- saved elsewhere -->\n<TV_CZ_DB/>", true},
      {FileKind::kProject, "<?xml version=\"1.0\"?><TV_CZ_DBX>", false},
      {FileKind::kProject, "<html><TV_CZ_DB>", false},
      {FileKind::kTextReport, "   Entry      Pulse      Delay         On        Tstart  \n       1  ", true},
      {FileKind::kTextReport, "   Lev On  Lev Off   PRF/PRI  \n", true},
      {FileKind::kTextReport, "===== Multi Segment Waveform creation =====\n", true},
      {FileKind::kTextReport, "\n\n#  2  BLANK FILLER 40.000 us\n\n", true},
      // Reports whose lines end in CR LF (written on another system).
      {FileKind::kTextReport, "   Entry      Pulse  \r\n       1  ", true},
      {FileKind::kTextReport, "===== Multi Segment Waveform creation =====\r\n", true},
      {FileKind::kTextReport, "\r\n#  2  CW FILLER 40.000 us\r\n\r\n", true},
      {FileKind::kTextReport, "# ~/.profile: executed by the command interpreter\n", false},
      {FileKind::kTextReport, "\nexport PATH=$HOME/bin:$PATH\n", false},
      {FileKind::kTextReport, "Entry Pulse password\n", false},
      {FileKind::kWorkbook, std::string("PK\x03\x04\x14\0", 6), true},
      {FileKind::kWorkbook, "PK", false},
      {FileKind::kWorkbook, "%PDF-1.7", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(StartsAsKind(row.start, row.kind), row.own) << FileKindNoun(row.kind) << ": " << row.start;

  // On the disk: nothing there, a dangling link, a folder, a file of the
  // kind and another file.
  cz::test::TempDir dir;
  const std::string wave = dir.File("a.wv"), other = dir.File("notes.txt"), dangling = dir.File("gone.wv");
  ASSERT_TRUE(cz::test::WriteFileBytes(wave, "{TYPE: Kaldra-WV,0}"));
  ASSERT_TRUE(cz::test::WriteFileBytes(other, "notes"));
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_EQ(CheckFileKind(dir.File("missing.wv"), FileKind::kWaveform), KindCheck::kMissing);
  EXPECT_EQ(CheckFileKind(dangling, FileKind::kWaveform), KindCheck::kMissing);
  EXPECT_EQ(CheckFileKind(dir.path(), FileKind::kWaveform), KindCheck::kNotRegular);
  EXPECT_EQ(CheckFileKind(wave, FileKind::kWaveform), KindCheck::kOwn);
  EXPECT_EQ(CheckFileKind(other, FileKind::kWaveform), KindCheck::kOther);
}
