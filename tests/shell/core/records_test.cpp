// The record tables: ID allocation, defaults, clearing and resetting, and
// the ownership of the records' heap data.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shell/core/LibraryTree.h"
#include "window/panels/PanelIds.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "tests/support/OffscreenApp.h"

namespace {

// Both SetUp and TearDown call ClearProject because the tables and their counts are globals that
// outlive each test. Every test starts from empty tables whose slots carry the defaults, and
// leaves none of its records to the next test.
class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearProject(); }
  void TearDown() override { ClearProject(); }

  // Appends a pulse in three steps. InitPulseRecord runs before the count grows, so the free-ID
  // search covers only the records already counted. The given id then overrides the one Init
  // chose, and the slot joins the table last.
  static void AddPulse(uint32_t id) {
    InitPulseRecord(&PulseTable[PulseCount]);
    PulseTable[PulseCount].id = id;
    ++PulseCount;
  }
};

// Puts data into each heap-backed part (envelope I/Q, a jitter list, a jitter rule, a modulation
// parameter) and into several plain fields. Later tests can then see whether a reset, copy or free
// touches each of them. An ASSERT failure here returns only from this helper, not from the calling
// test.
void FillPulse(PulseRecord* p) {
  p->name = "chirp";
  ASSERT_TRUE(p->envelope.SetIq({0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}));
  ASSERT_TRUE(p->jitter[0].values.Assign(std::vector<double>{1e-6, 2e-6}));
  ASSERT_TRUE(p->jitter[3].rules.PushBack(JitterRule("3:rand(0,10,1):2")));
  p->markers[2][MARKER_RESTART] = 1;
  p->modulation = 2;
  ASSERT_TRUE(p->modParams.Set(0, "DOUBLE", "RF Bandwidth [MHz]", "5.000000"));
  p->dataRows[31] = ModulationDataRow{DSRC_USER, 7, 12};
}

// The tables are static for the whole run; the records' large parts live on
// the heap, so the five tables together stay near 2 MB.
static_assert(sizeof(PulseTable) < 1024 * 1024);
// If a large member is moved out of the heap and into a record, the build fails here.
static_assert(sizeof(SequenceTable) + sizeof(MultiSegmentTable) + sizeof(RfListTable) +
                  sizeof(DataSourceTable) < 2 * 1024 * 1024);

}  // namespace

TEST_F(RecordsTest, IdsAreTheSmallestFreeOfTheTableAndReusedAfterDeletion) {
  EXPECT_EQ(NextFreePulseId(), 1u);
  AddPulse(1);
  AddPulse(2);
  AddPulse(4);
  // The table holds IDs 1, 2 and 4, so the smallest free ID is 3. Init picks it because the count
  // still excludes this slot.
  InitPulseRecord(&PulseTable[PulseCount]);
  EXPECT_EQ(PulseTable[PulseCount].id, 3u);
  ++PulseCount;

  // Delete pulse 1 (close the gap): the next pulse gets ID 1.
  for (int i = 1; i < PulseCount; ++i) PulseTable[i - 1] = std::move(PulseTable[i]);
  // The shift leaves IDs 2, 4, 3 in slots 0 to 2. The moved-from last slot drops out of the table
  // once the count shrinks.
  --PulseCount;
  EXPECT_EQ(NextFreePulseId(), 1u);
  // FindPulseById returns the table index, not the ID: ID 4 now sits at index 1. An ID no record
  // carries gives -1.
  EXPECT_EQ(FindPulseById(4), 1);
  EXPECT_EQ(FindPulseById(1), -1);

  // Only the count is reset; AddPulse reinitialises each slot it reuses.
  PulseCount = 0;
  for (uint32_t id = 1; id <= kMaxPulses; ++id) AddPulse(id);
  // With IDs 1 through kMaxPulses all taken, the next free ID is one past them: 257.
  EXPECT_EQ(NextFreePulseId(), 257u);

  // The same rule for each of the other tables, with their sizes.
  InitSequenceRecord(&SequenceTable[0]);
  SequenceTable[0].id = 1;
  InitSequenceRecord(&SequenceTable[1]);
  SequenceTable[1].id = 3;
  SequenceCount = 2;
  InitSequenceRecord(&SequenceTable[2]);
  // Sequences 1 and 3 are counted, so the new slot gets the gap, 2.
  EXPECT_EQ(SequenceTable[2].id, 2u);
  SequenceCount = 3;
  EXPECT_EQ(FindSequenceById(3), 1);

  // Each slot is initialised while the count grows, so slot i gets ID i + 1. Slot 99 gets 100, and
  // the full table's next free ID is 101.
  for (int i = 0; i < kMaxRfLists; ++i) {
    InitRfListRecord(&RfListTable[i]);
    ++RfListCount;
  }
  EXPECT_EQ(RfListTable[99].id, 100u);
  EXPECT_EQ(NextFreeRfListId(), 101u);
  // The count is set before the IDs are written directly, without Init. IDs 1 to 64 give 65 as
  // next free, and ID 64 is found at index 63.
  MultiSegmentCount = kMaxMultiSegments;
  for (int i = 0; i < kMaxMultiSegments; ++i) MultiSegmentTable[i].id = static_cast<uint32_t>(i + 1);
  EXPECT_EQ(NextFreeMultiSegmentId(), 65u);
  EXPECT_EQ(FindMultiSegmentById(64), 63);
}

// Only the pulse slot is initialised here. The sequence, multi-segment and RF list slots read
// below carry the defaults that ClearProject in SetUp left in them.
TEST_F(RecordsTest, NewRecordsCarryTheDefaults) {
  InitPulseRecord(&PulseTable[0]);
  const PulseRecord& p = PulseTable[0];
  EXPECT_EQ(p.onTime, 0.0001);
  EXPECT_EQ(p.offTime, 0.0005);
  EXPECT_EQ(p.prfValue, 1.0);
  EXPECT_EQ(p.attOff, 100.0);
  EXPECT_EQ(p.noiseAtt, 20.0);
  EXPECT_EQ(p.noiseBw, 100.0);
  // Marker 1 has its own default pattern per part; every other marker starts with all parts at
  // zero.
  const int marker1[kMarkerParts] = {0, 1, 1, 1, 0, 0};
  for (int part = 0; part < kMarkerParts; ++part) {
    EXPECT_EQ(p.markers[0][part], marker1[part]);
    for (int m = 1; m < kMarkers; ++m) EXPECT_EQ(p.markers[m][part], 0);
  }
  for (const JitterBlock& b : p.jitter) {
    EXPECT_EQ(b.enabled, 0);
    EXPECT_EQ(b.stairCount, 1);
    EXPECT_EQ(b.Count(), 0);
  }
  EXPECT_EQ(p.phaseNoiseFreq[5], 10.0);
  EXPECT_EQ(p.phaseNoiseLevel[1], -40.0);
  EXPECT_EQ(p.modParams.StoredCount(), 0);
  // Index 254 is the last one modParams accepts (255 is refused below), and a new record has
  // nothing stored there.
  EXPECT_TRUE(p.modParams[254].IsFree());

  const SequenceRecord& s = SequenceTable[0];
  EXPECT_EQ(s.EntriesInUse(), 0);
  for (const SequenceEntry& e : s.entries) {
    EXPECT_TRUE(e.IsEmpty());
    // Even an empty entry carries markerMask 15, so a new entry starts from that mask.
    EXPECT_EQ(e.markerMask, 15);
    EXPECT_EQ(e.jitterMode[3], 0);
  }
  EXPECT_EQ(s.waveFile, "Waveforms\\NewSequence.wv");
  EXPECT_EQ(s.clock, 100e6);
  EXPECT_EQ(s.window, 4);
  EXPECT_EQ(s.filterType, 2);
  EXPECT_EQ(s.alpha, 0.22);
  EXPECT_EQ(s.cutoff, 10e6);  // inside the Baseband Filter's 0.1 to 300 MHz
  EXPECT_EQ(s.oversampling, 1.0);
  EXPECT_EQ(s.userOversampling, 1);
  for (int c : s.reportColumns) EXPECT_EQ(c, 0);

  const MultiSegmentRecord& m = MultiSegmentTable[0];
  EXPECT_EQ(m.targetName, "MSWaveFile");
  EXPECT_EQ(m.clock, 10e6);
  EXPECT_EQ(m.triggerMode, 2);
  EXPECT_EQ(m.extTriggerMode, 2);
  EXPECT_EQ(m.triggerSource, 2);
  EXPECT_EQ(m.nextSegment, 1);
  EXPECT_EQ(m.bbPath, 1);
  EXPECT_EQ(m.SegmentsInUse(), 0);
  for (const MultiSegmentEntry& e : m.segments) EXPECT_EQ(e.repetition, "1");

  const RfListRecord& r = RfListTable[0];
  EXPECT_EQ(r.remoteFile, "D:\\RfList.lsw");
  EXPECT_EQ(r.dwell, 100.0);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.mode2, 1);
  EXPECT_EQ(r.activate, 0);
  EXPECT_EQ(r.path, 1);
  EXPECT_EQ(r.length, 1);  // the settings lie inside their fields
  EXPECT_EQ(r.step, 0.1);
  EXPECT_EQ(r.step2, 0.1);
  EXPECT_EQ(r.points.InUse(), 0);
  // Index 9999 is the last RF list point. An unset point reads back as level -100 and frequency 0.
  EXPECT_EQ(r.points.Level(9999), -100.0);
  EXPECT_EQ(r.points.Frequency(0), 0.0);
}

TEST_F(RecordsTest, SlotsReusedAfterDeletionStartFromTheDefaults) {
  AddPulse(1);
  FillPulse(&PulseTable[0]);
  PulseTable[0].jitter[1].enabled = 1;
  // Dropping the count frees nothing, so the Init below alone must clear FillPulse's heap data,
  // marker flag, data row and the enabled jitter block.
  PulseCount = 0;
  InitPulseRecord(&PulseTable[0]);
  const PulseRecord& p = PulseTable[0];
  EXPECT_EQ(p.markers[2][MARKER_RESTART], 0);
  EXPECT_EQ(p.jitter[1].enabled, 0);
  EXPECT_EQ(p.jitter[0].values.size(), 0u);
  EXPECT_TRUE(p.modParams[0].IsFree());
  EXPECT_EQ(p.dataRows[31].kind, DSRC_OFF);
  EXPECT_EQ(p.envelope.Count(), 0);

  // Sequence and RF list slots are likewise changed in place without freeing, then reinitialised.
  SequenceTable[0].entries[0].jitterMode[2] = 4;
  SequenceTable[0].reportPlugin = "report module";
  RfListTable[0].length = 50;
  InitSequenceRecord(&SequenceTable[0]);
  InitRfListRecord(&RfListTable[0]);
  EXPECT_EQ(SequenceTable[0].entries[0].jitterMode[2], 0);
  EXPECT_TRUE(SequenceTable[0].reportPlugin.empty());
  EXPECT_EQ(RfListTable[0].length, 1);
}

// The counts are set directly, so ClearProject must reset slots that were never added through
// Init, such as RF list slot 3.
TEST_F(RecordsTest, ClearProjectEmptiesTablesButKeepsSelectionsAndDataSourceSlots) {
  for (int i = 0; i < 3; ++i) AddPulse(static_cast<uint32_t>(i + 5));
  FillPulse(&PulseTable[1]);
  ASSERT_TRUE(SequenceTable[0].userFilter.Set({1.0, 2.0}, {3.0, 4.0}));
  SequenceTable[0].id = 9;
  SequenceCount = 1;
  MultiSegmentCount = 2;
  RfListTable[3].points.Set(0, 1.5, -10.0);
  RfListCount = 4;
  DataSourceTable[0].name = "kept";
  DataSourceCount = 1;
  CurrentPulse = 2;
  CurrentSequence = 0;
  CurrentMultiSegment = 1;
  CurrentRfList = 3;
  CurrentDataSource = 0;

  ClearProject();
  EXPECT_EQ(PulseCount, 0);
  EXPECT_EQ(SequenceCount, 0);
  EXPECT_EQ(MultiSegmentCount, 0);
  EXPECT_EQ(RfListCount, 0);
  EXPECT_EQ(DataSourceCount, 0);
  // ClearProject leaves the five Current selections and the data source slots' contents untouched;
  // only DataSourceCount drops to zero.
  EXPECT_EQ(CurrentPulse, 2);
  EXPECT_EQ(CurrentSequence, 0);
  EXPECT_EQ(CurrentMultiSegment, 1);
  EXPECT_EQ(CurrentRfList, 3);
  EXPECT_EQ(CurrentDataSource, 0);
  EXPECT_EQ(DataSourceTable[0].name, "kept");
  // Every slot is reinitialised against an empty table, so each gets ID 1.
  for (const PulseRecord& p : PulseTable) {
    EXPECT_EQ(p.id, 1u);
    EXPECT_TRUE(p.name.empty());
    EXPECT_EQ(p.envelope.Count(), 0);
  }
  EXPECT_EQ(SequenceTable[0].id, 1u);
  EXPECT_EQ(SequenceTable[0].userFilter.Length(), 0);
  EXPECT_EQ(RfListTable[3].points.StoredCount(), 0);
  EXPECT_EQ(RfListTable[99].id, 1u);
  EXPECT_EQ(MultiSegmentTable[63].id, 1u);
  // TearDown's ClearProject keeps selections, so the test sets them back to -1 itself.
  CurrentPulse = CurrentSequence = CurrentMultiSegment = CurrentRfList = CurrentDataSource = -1;
}

// ResetProject restores every header field set below to its default and empties the tables, as
// PulseCount shows. g_Settings.ViewMode is left alone.
TEST_F(RecordsTest, ResetProjectRestoresTheHeaderAndLeavesTheViewMode) {
  ProjectHeader& h = g_Settings.Project;
  h.projectName = "Radar";
  h.author = "someone";
  h.hideEntries = 1;
  h.pepLevel = 0;
  h.allowMarkers = 0;
  h.swapIq = 1;
  h.removeSegments = 0;
  h.noArbPreset = 1;
  h.pathWin = "E:\\";
  h.pathLin = "/var/";
  g_Settings.ViewMode = 1;
  AddPulse(3);

  ResetProject();
  EXPECT_TRUE(h.projectName.empty());
  EXPECT_TRUE(h.author.empty());
  EXPECT_EQ(h.hideEntries, 0);
  EXPECT_EQ(h.pepLevel, 1);
  EXPECT_EQ(h.allowMarkers, 1);
  EXPECT_EQ(h.swapIq, 0);
  EXPECT_EQ(h.removeSegments, 1);
  EXPECT_EQ(h.noArbPreset, 0);
  EXPECT_EQ(h.pathWin, "D:\\");
  EXPECT_EQ(h.pathLin, "/hdd/");
  EXPECT_EQ(g_Settings.ViewMode, 1);
  EXPECT_EQ(PulseCount, 0);
  // g_Settings outlives the test and neither ResetProject nor ClearProject restores ViewMode, so
  // the test sets it here.
  g_Settings.ViewMode = 3;
}

TEST_F(RecordsTest, CopiesOwnTheirDataAndFreeingTwiceIsHarmless) {
  PulseRecord a;
  FillPulse(&a);
  // The copy must get its own envelope, jitter values and parameters: writes through b's mutable
  // accessors must not reach a.
  PulseRecord b = a;
  b.envelope.MutableValues()[0] = 9.0;
  b.jitter[0].values[1] = 7.0;
  b.modParams.Mutable(0)->value = "6.0";
  EXPECT_EQ(a.envelope.Values()[0], 0.1);
  EXPECT_EQ(a.jitter[0].values[1], 2e-6);
  EXPECT_EQ(a.modParams[0].value, "5.000000");

  // Freeing twice must leave the record empty and unharmed. The plain name stays, and a keeps its
  // three envelope points because only b was moved.
  PulseRecord moved = std::move(b);
  FreePulseBuffers(&moved);
  FreePulseBuffers(&moved);
  EXPECT_EQ(moved.envelope.Count(), 0);
  EXPECT_FALSE(moved.envelope.HasQ());
  EXPECT_EQ(moved.jitter[3].rules.size(), 0u);
  EXPECT_EQ(moved.name, "chirp");  // only the buffers are released
  EXPECT_EQ(a.envelope.Count(), 3);

  SequenceRecord s;
  ASSERT_TRUE(s.userFilter.Set({1.0}, {2.0}));
  // Sequence copies likewise own their user filter: freeing s leaves t's one-point filter intact.
  SequenceRecord t = s;
  t.userFilter.MutableI()[0] = 5.0;
  EXPECT_EQ(s.userFilter.I()[0], 1.0);
  FreeSequenceBuffers(&s);
  FreeSequenceBuffers(&s);
  EXPECT_EQ(s.userFilter.Length(), 0);
  EXPECT_EQ(t.userFilter.Length(), 1);
}

TEST_F(RecordsTest, ContainersRefuseDataBeyondTheirLimits) {
  PulseRecord p;
  EXPECT_FALSE(p.envelope.SetIq({1.0, 2.0}, {1.0}));  // lengths differ
  EXPECT_FALSE(p.envelope.SetLevels(std::vector<double>(kEnvelopeMaxPoints + 1)));
  EXPECT_TRUE(p.envelope.SetLevels({0.5}));
  EXPECT_FALSE(p.envelope.HasQ());
  EXPECT_EQ(p.envelope.Count(), 1);

  JitterBlock& j = p.jitter[0];
  EXPECT_FALSE(j.values.Assign(std::vector<double>(kJitterListMax + 1)));
  // Resizing to exactly kJitterListMax succeeds, and the full list then refuses one more value.
  EXPECT_TRUE(j.values.Resize(kJitterListMax));
  EXPECT_FALSE(j.values.PushBack(1.0));
  EXPECT_EQ(j.Count(), static_cast<int32_t>(kJitterListMax));
  // The rule list is empty here, so Count reads 0 while the value list still holds kJitterListMax
  // entries.
  j.distribution = kJitterDistRules;  // the count follows the list the distribution reads
  EXPECT_EQ(j.Count(), 0);

  // Mutable accepts indices 0 to 254. Asking for 254 creates storage up to it, so 255 slots are
  // stored, yet LeadingCount stays 0 because slot 0 is still free.
  EXPECT_EQ(p.modParams.Mutable(255), nullptr);
  EXPECT_EQ(p.modParams.Mutable(-1), nullptr);
  ASSERT_NE(p.modParams.Mutable(254), nullptr);
  EXPECT_EQ(p.modParams.StoredCount(), 255);
  EXPECT_EQ(p.modParams.LeadingCount(), 0);
  p.modParams.Set(0, "INT", "Carriers", "10");
  p.modParams.Set(1, "LIST", "Random phase", "0");
  p.modParams.Set(3, "INT", "Carriers", "11");
  // LeadingCount counts set slots from index 0 up to the first free one. Slots 0 and 1 count; slot
  // 3 lies past the free slot 2.
  EXPECT_EQ(p.modParams.LeadingCount(), 2);
  // Find returns the first slot whose name matches exactly and case-sensitively (0, not 3). An
  // optional type must match as well.
  EXPECT_EQ(p.modParams.Find("Carriers"), 0);
  EXPECT_EQ(p.modParams.Find("Carriers", "LIST"), -1);
  EXPECT_EQ(p.modParams.Find("Random phase", "LIST"), 1);
  EXPECT_EQ(p.modParams.Find("carriers"), -1);

  SequenceRecord s;
  EXPECT_FALSE(s.userFilter.Set(std::vector<double>(10001), std::vector<double>(10001)));
  EXPECT_TRUE(s.userFilter.Set(std::vector<double>(10000), std::vector<double>(10000)));
  EXPECT_FALSE(s.userFilter.Set({1.0}, {}));
  EXPECT_EQ(s.userFilter.Length(), 10000);
}

TEST_F(RecordsTest, EntriesSegmentsAndPointsInUseEndAtTheFirstFreeSlot) {
  SequenceRecord s;
  s.entries[0].pulseId = 3;
  s.entries[1].fillerType = 1;  // CW filler
  // Entry 2 is free, so the count stops there: the filler entry 1 counts, entry 3 does not.
  s.entries[3].pulseId = 1;     // after the gap: not in use
  EXPECT_TRUE(s.entries[1].IsFiller());
  EXPECT_EQ(s.EntriesInUse(), 2);
  for (SequenceEntry& e : s.entries) e.pulseId = 1;
  EXPECT_EQ(s.EntriesInUse(), kMaxSequenceEntries);
  // ReportOn treats any non-zero reportOn as on, not only 1.
  s.reportOn = 2;  // an older file's report type
  EXPECT_TRUE(s.ReportOn());

  MultiSegmentRecord m;
  m.segments[0].sequenceId = 2;
  // A blank segment counts as in use even with sequenceId 0, so two segments are in use.
  m.segments[1].type = SEGMENT_BLANK;
  m.segments[1].sequenceId = 0;
  EXPECT_EQ(m.SegmentsInUse(), 2);

  RfListPoints pts;
  // Point indices run from 0 to 9999; Set refuses anything outside and returns false.
  EXPECT_FALSE(pts.Set(10000, 1.0, 0.0));
  EXPECT_FALSE(pts.Set(-1, 1.0, 0.0));
  EXPECT_TRUE(pts.Set(2, 0.0, -100.0));  // a default point stores nothing
  EXPECT_EQ(pts.StoredCount(), 0);
  for (int i = 0; i < 5; ++i) pts.Set(i, 1.0 + i, -20.0);
  EXPECT_EQ(pts.InUse(), 5);
  // Frequency 0 at index 2 ends the in-use run at 2. The level written there before stays -20.
  pts.SetFrequency(2, 0.0);
  EXPECT_EQ(pts.InUse(), 2);
  EXPECT_EQ(pts.Level(2), -20.0);
  // Writing a level at the last index stores a point whose frequency still reads the default 0.
  pts.SetLevel(9999, 0.0);
  EXPECT_EQ(pts.Frequency(9999), 0.0);
  // Once index 2 is restored and indices 5 upward get a frequency, every point is in use.
  pts.SetFrequency(2, 3.0);
  for (int i = 5; i < kMaxRfListPoints; ++i) pts.SetFrequency(i, 2.0);
  EXPECT_EQ(pts.InUse(), kMaxRfListPoints);

  RfListPoints a, b;
  a.Set(0, 1.0, -100.0);
  b.Set(0, 1.0, -100.0);
  b.Set(5, 0.0, 0.0);  // differs in a point beyond a's storage
  // Equality compares the points' values, not what each object stores. b's point 5 has level 0
  // instead of the default -100, so the two differ until it is set back to -100.
  EXPECT_FALSE(a == b);
  b.Set(5, 0.0, -100.0);
  EXPECT_TRUE(a == b);
}

// ------------------------------------------------- library tree and buttons

namespace {

// A main window holding the library tree with two record branches and the
// six library buttons.
class LibraryControlsTest : public cz::test::OffscreenAppTest {
 protected:
  // Builds the main panel, its tree and six buttons, and writes their handles into the globals the
  // library code reads. The pulse branch's children carry values 4, 2 and 7, and the sequence
  // branch's carry 1 and 3.
  void SetUp() override {
    OffscreenAppTest::SetUp();
    PANEL_MAIN = NewPanel(0, "main", 0, 0, 400, 400);
    ASSERT_GT(PANEL_MAIN, 0);
    tree_ = NewCtrl(PANEL_MAIN, CTRL_TREE, "", 0, 0);
    ASSERT_GT(tree_, 0);
    PANEL_MAIN_TREE_PULSES = tree_;
    int* buttons[] = {&PANEL_MAIN_CMD_COPY, &PANEL_MAIN_CMD_DEL, &PANEL_MAIN_CMD_SENTRY_UP,
                      &PANEL_MAIN_CMD_SENTRY_DOWN, &PANEL_MAIN_CMD_ADD, &PANEL_MAIN_CMD_ADD_P};
    for (int* id : buttons) {
      *id = NewCtrl(PANEL_MAIN, CTRL_COMMAND_BUTTON, "b", 300, 0);
      ASSERT_GT(*id, 0);
    }
    pulseRoot_ = AddItem(VAL_SIBLING, -1, "Pulses", "_PULSELIB", 0);
    for (int id : {4, 2, 7}) pulses_.push_back(AddItem(VAL_CHILD, pulseRoot_, "p", "pulse", id));
    // The sequence root is added as a sibling after the pulse root, giving two separate branches.
    seqRoot_ = AddItem(VAL_SIBLING, pulseRoot_, "Sequences", "_SEQLIB", 0);
    for (int id : {1, 3}) sequences_.push_back(AddItem(VAL_CHILD, seqRoot_, "s", "seq", id));
  }
  void TearDown() override {
    // The handles are cleared so that no later code reaches controls of the panel discarded with
    // the app.
    PANEL_MAIN_TREE_PULSES = PANEL_MAIN_CMD_COPY = PANEL_MAIN_CMD_DEL = -1;
    PANEL_MAIN_CMD_SENTRY_UP = PANEL_MAIN_CMD_SENTRY_DOWN = PANEL_MAIN_CMD_ADD = PANEL_MAIN_CMD_ADD_P = -1;
    PANEL_MAIN = 0;
    OffscreenAppTest::TearDown();
  }
  // InsertTreeItem writes the item's tag into out and returns the new item's index. The value
  // passed in is the record ID that the Select functions look for.
  int AddItem(int relation, int relative, const char* label, const char* tag, int value) {
    char out[UI_TAG_LEN];
    return InsertTreeItem(PANEL_MAIN, tree_, relation, relative, VAL_LAST, label, tag, out, value);
  }
  int Colour(int item) {
    int colour = -1;
    GetTreeItemAttribute(PANEL_MAIN, tree_, item, ATTR_LABEL_BGCOLOR, &colour);
    return colour;
  }
  int Collapsed(int item) {
    int collapsed = -1;
    GetTreeItemAttribute(PANEL_MAIN, tree_, item, ATTR_COLLAPSED, &collapsed);
    return collapsed;
  }
  int Active() {
    // -2 stays visible if GetActiveTreeItem fails, unlike a real index or -1.
    int item = -2;
    GetActiveTreeItem(PANEL_MAIN, tree_, &item);
    return item;
  }

  int tree_ = 0;
  int pulseRoot_ = -1, seqRoot_ = -1;
  std::vector<int> pulses_, sequences_;
};

}  // namespace

TEST_F(LibraryControlsTest, DimmingCoversTheTreeAndTheSixButtons) {
  const int controls[] = {tree_, PANEL_MAIN_CMD_COPY, PANEL_MAIN_CMD_DEL, PANEL_MAIN_CMD_SENTRY_UP,
                          PANEL_MAIN_CMD_SENTRY_DOWN, PANEL_MAIN_CMD_ADD, PANEL_MAIN_CMD_ADD_P};
  // Dimming and then undimming proves both states reach all seven controls.
  for (int dimmed : {1, 0}) {
    DimLibraryControls(dimmed);
    for (int control : controls) {
      int value = -1;
      ASSERT_GE(GetCtrlAttribute(PANEL_MAIN, control, ATTR_DIMMED, &value), 0);
      EXPECT_EQ(value, dimmed) << "control " << control;
    }
  }
}

TEST_F(LibraryControlsTest, SelectingMarksTheMatchingItemOnlyInItsOwnBranch) {
  ASSERT_GE(pulseRoot_, 0);
  ASSERT_GE(seqRoot_, 0);
  // Value 2 is the second pulse child, so pulses_[1] becomes active, coloured and expanded. The
  // other pulse children end transparent and collapsed.
  SelectPulseTreeItem(2);
  EXPECT_EQ(Active(), pulses_[1]);
  EXPECT_EQ(Colour(pulses_[1]), 0x50C0C0);
  EXPECT_EQ(Collapsed(pulses_[1]), 0);
  for (int item : {pulses_[0], pulses_[2]}) {
    EXPECT_EQ(Colour(item), VAL_TRANSPARENT);
    EXPECT_EQ(Collapsed(item), 1);
  }

  // Sequence 3 carries the same value as no pulse; pulse marks stay.
  SelectSequenceTreeItem(3);
  EXPECT_EQ(Active(), sequences_[1]);
  EXPECT_EQ(Colour(sequences_[1]), 0x50C0C0);
  EXPECT_EQ(Colour(sequences_[0]), VAL_TRANSPARENT);
  EXPECT_EQ(Colour(pulses_[1]), 0x50C0C0);

  // An ID that no item carries unmarks the branch and keeps the active item.
  SelectSequenceTreeItem(9);
  // No sequence child carries 9, so the branch is unmarked while the active item stays the same.
  EXPECT_EQ(Colour(sequences_[1]), VAL_TRANSPARENT);
  EXPECT_EQ(Active(), sequences_[1]);

  // Branches missing from the tree: nothing happens.
  SelectRfListTreeItem(1);
  SelectMultiSegmentTreeItem(1);
  // The tree has no RF list or multi-segment branch, so neither call changes the active item.
  EXPECT_EQ(Active(), sequences_[1]);
}
