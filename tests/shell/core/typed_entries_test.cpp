// Every kind of field and table cell the user types into, after a real
// start-up, given the same entries: a number in the wrong form ("1,5",
// "abc", "", "1e400", "7" + 300 blanks + "x"), one with blanks or an
// exponent, a fraction (305 characters too), values past each end of the
// range; a text at its record's byte limit in accented
// characters, one more, and 300 characters. Each is stored as typed,
// brought to its limit with a message, or refused with a message naming the
// field; and a Save and Load gives back what was stored.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/LibraryTree.h"
#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "model/ProjectFile.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "window/editors/BasebandFilter.h"
#include "window/editors/MultiSegmentEditor.h"
#include "window/editors/PulseEditor.h"
#include "window/editors/ReportDialog.h"
#include "engine/Modulation.h"
#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "platform/core/TypedNumber.h"
#include "tests/support/ProgramSteps.h"
#include "tests/support/StartupHome.h"
#include "window/panels/dialogs/DataSourceDialog.h"
#include "window/panels/pulse/EnvelopePages.h"
#include "window/panels/pulse/JitterPanel.h"
#include "window/panels/main/MultiSegmentPage.h"
#include "window/panels/main/RfListPage.h"
#include "window/panels/main/SequenceEditorPage.h"

namespace {

using cz::NumberRange;
using Steps = cz::test::ProgramSteps;

std::string Num(double v) { return cz::ShortestRealC(v); }

struct Entry {
  const char* name;                   // what the messages call it
  const char* alt;                    // another name a refusal may give (a dialog's popup), or null
  std::function<void()> prepare;      // once: the record made and its page shown
  int* panel;
  int* control;
  Point cell;                         // {0, 0}: a field
  bool text;                          // a text of `chars` characters and `bytes` bytes, else a number of `range`
  NumberRange range;
  int chars, bytes;
  std::function<std::string()> stored;
  std::function<void()> click = nullptr;  // before each entry (a cell that opens on a click)
  int* apply = nullptr;                    // a button that stores the field (its dialog's panel is `panel`)
  bool kept = true;                        // saved with the project (false: a setting)
  const char* empty = nullptr;             // what an empty entry stores, where it is no refusal
};

// One entry and what it should leave. value: the number typed (NaN: none,
// as for "1e-400", which no double holds); for texts the text itself.
// fraction: no whole number, whatever its double. control: a text holding
// a control character, which no file keeps.
struct Probe {
  std::string typed;
  double value;
  bool fraction = false;
  bool control = false;
};

class TypedEntriesTest : public cz::test::StartupHomeTest, public cz::test::ProgramSteps {
 protected:
  // Types `typed` into the entry and returns the status line and the last
  // popup afterwards (a dialog refuses a text its record cannot hold there).
  static std::string Enter(const Entry& e, const std::string& typed, bool popupExpected) {
    if (e.click) e.click();
    UiTest_ClearPopups();
    Log_Status(1, "");
    if (e.cell.x > 0) UiTest_CommitTableCell(*e.panel, *e.control, e.cell, typed.c_str());
    else UiTest_EnterValue(*e.panel, *e.control, typed.c_str());
    std::string said = Status();
    if (e.apply != nullptr) {
      if (popupExpected) UiTest_QueueMessageOk();
      Click(*e.panel == GENWV ? PREFERENCE : *e.panel, *e.apply);
      EXPECT_EQ(UiTest_PendingAnswers(), 0) << "a popup was expected";
    }
    for (const auto& p : UiTest_Popups()) said += "|" + p.title + ": " + p.text;
    // A dialog that refused keeps the text for the user to mend: here it
    // shows what is stored again.
    if (popupExpected) SetCtrlVal(*e.panel, *e.control, e.stored().c_str());
    return said;
  }
};

TEST_F(TypedEntriesTest, EveryFieldAndCellStoresWholeLimitsOrRefusesNamingItself) {
  ASSERT_EQ(InitApplication(), 1);
  const auto pulse = []() -> const PulseRecord& { return PulseTable[0]; };
  const auto seq = []() -> const SequenceRecord& { return SequenceTable[0]; };
  const auto rf = []() -> const RfListRecord& { return RfListTable[0]; };
  const auto mseg = []() -> const MultiSegmentRecord& { return MultiSegmentTable[0]; };
  const auto jit = [](int b) -> const JitterBlock& { return PulseTable[0].jitter[b]; };
  const NumberRange unbounded{};
  std::vector<Entry> entries = {
      {"Level Att (On)", nullptr, [] { Choose(MBAR_PULSE_PNEW); }, &P_MISC, &P_MISC_NUM_LEVEL, {}, false,
       {0, 160}, 0, 0, [&] { return Num(pulse().attOn); }},
      {"Jitter list: Value in row 1", nullptr,
       [] {
         ASSERT_EQ(UiTest_EnterValue(P_JIT, P_JIT_RADIO_JITTER1, 1), 1);
         ASSERT_EQ(UiTest_ChooseRingIndex(P_JIT, P_JIT_RING_JITTER1_MODE, 7), 1);  // "Level Att (On) [dB]"
         ASSERT_EQ(UiTest_ChooseRingIndex(P_JIT, P_JIT_RING_JITTER1_DTYPE, 5), 1);  // a value list
         ASSERT_EQ(UiTest_CommitTableCell(P_JIT, P_JIT_TABLE_JITVAL, Cell(2, 1), "5"), 1);
       },
       &P_JIT, &P_JIT_TABLE_JITVAL, Cell(2, 1), false, unbounded, 0, 0,
       [&] { return jit(0).values.count() ? Num(jit(0).values[0]) : "none"; }, nullptr, nullptr, true,
       "none"},  // an empty cell holds no value
      {"Count", nullptr,
       [] {
         ASSERT_EQ(UiTest_EnterValue(P_JIT, P_JIT_RADIO_JITTER3, 1), 1);
         ASSERT_EQ(UiTest_ChooseRingIndex(P_JIT, P_JIT_RING_JITTER3_DTYPE, 4), 1);  // staircase
         Click(P_JIT, P_JIT_CMD_JIT3);
       },
       &P_JIT, &P_JIT_NUM_JITTER_NCNT, {}, false, {1, 10000, true}, 0, 0, [&] { return Num(jit(2).stairCount); }},
      {"Min", nullptr,
       [] {
         ASSERT_EQ(UiTest_EnterValue(P_JIT, P_JIT_RADIO_JITTER4, 1), 1);
         ASSERT_EQ(UiTest_ChooseRingIndex(P_JIT, P_JIT_RING_JITTER4_MODE, 7), 1);  // "Level Att (On) [dB]"
         ASSERT_EQ(UiTest_ChooseRingIndex(P_JIT, P_JIT_RING_JITTER4_DTYPE, 0), 1);  // white noise
         Click(P_JIT, P_JIT_CMD_JIT4);
       },
       &P_JIT, &P_JIT_NUM_JITTER_MIN, {}, false, {-1e7, 1e7}, 0, 0, [&] { return Num(jit(3).p1); }},
      {"Jitter list: Value in row 1", nullptr,
       [] {
         ASSERT_EQ(UiTest_EnterValue(P_JIT, P_JIT_RADIO_JITTER2, 1), 1);
         ASSERT_EQ(UiTest_ChooseRingIndex(P_JIT, P_JIT_RING_JITTER2_DTYPE, 8), 1);  // rules
         Click(P_JIT, P_JIT_CMD_JIT2);
       },
       &P_JIT, &P_JIT_TABLE_JITVAL, Cell(2, 1), true, {}, 63, kJitterRuleSize - 1,
       [&] { return jit(1).rules.count() ? jit(1).rules[0].str() : ""; }},
      {"Modulation data: Bits in row 1", nullptr, [] { ChooseModulation("BPSK"); }, &P_MOD, &P_MOD_TABLE_DATA,
       Cell(3, 1), false, {0, kModulationBitsMax, true}, 0, 0, [&] { return Num(pulse().dataRows[0].bits); }},
      {"Modulation Parameters: Phase [deg]", nullptr, [] {}, &P_MOD, &P_MOD_TABLE_CONF, Cell(2, 2), false,
       {-180, 180}, 0, 0, [&] {
         const int k = pulse().modParams.Find("Phase [deg]");
         return k < 0 ? std::string("none") : Num(std::strtod(pulse().modParams[k].value.c_str(), nullptr));
       }},
      {"Rep. in row 1", nullptr, [] { Choose(MBAR_PULSE_SNEW); }, &TAB_SEDIT, &TAB_SEDIT_TABLE_SETTINGS,
       Cell(SEQ_COL_REPS, 1), false, {0, 10000, true}, 0, 0, [&] { return Num(seq().entries[0].repetitions); }},
      {"Name", "Sequence name", [] {}, &TAB_SEDIT, &TAB_SEDIT_STR_NAME, {}, true, {}, 63, 63,
       [&] { return seq().name.str(); }},
      {"Sample Rate", nullptr, [] {}, &TAB_SEDIT, &TAB_SEDIT_NUM_ARBCLK, {}, false, {0.001, 600}, 0, 0,
       [&] { return Num(seq().clock / 1e6); }},
      {"File", "report file", [] { Click(TAB_SEDIT, TAB_SEDIT_CMD_LOG); }, &DATALOG, &DATALOG_STR_REPORTFILE, {},
       true, {}, 1023, 255, [&] { return seq().reportFile.str(); }, nullptr, &DATALOG_CMD_ACCEPT},
      {"Comment", nullptr, [] { Click(TAB_SEDIT, TAB_SEDIT_CMD_FILTER); }, &FILTER, &FILTER_STR_USRCMT, {}, true,
       {}, 255, 255, [&] { return seq().userComment.str(); }, nullptr, &FILTER_CMD_APPLY},
      {"OVS", nullptr, [] {}, &FILTER, &FILTER_NUM_IMPULSEOVS, {}, false, {1, 64, true}, 0, 0,
       [&] { return Num(seq().userOversampling); }, nullptr, &FILTER_CMD_APPLY},
      {"Cutoff Frequency", nullptr, [] {}, &FILTER, &FILTER_NUM_FREQ, {}, false, {0.1, 300}, 0, 0,
       [&] { return Num(seq().cutoff / 1e6); }, nullptr, &FILTER_CMD_APPLY},
      {"Next Segment", nullptr, [] { Choose(MBAR_PULSE_SEGNEW); }, &TAB_MSEG, &TAB_MSEG_NUM_NEXTSEG, {}, false,
       {0, 2048, true}, 0, 0, [] { return Text(TAB_MSEG, TAB_MSEG_NUM_NEXTSEG); }, nullptr, nullptr, false},
      {"Delay [samples]", nullptr, [] {}, &TAB_MSEG, &TAB_MSEG_NUM_DELAY, {}, false, {0, 65535}, 0, 0,
       [&] { return Num(mseg().delay); }},
      {"Name", "Multi-segment name", [] {}, &TAB_MSEG, &TAB_MSEG_STR_NAME, {}, true, {}, 63, 63,
       [&] { return mseg().name.str(); }},
      {"Rep in row 1", nullptr,
       [] {
         MultiSegmentRecord& m = MultiSegmentTable[0];
         m.sequencerMode = 1;
         m.segments[0].sequenceId = static_cast<int32_t>(SequenceTable[0].id);
         m.segments[1].type = SEGMENT_BLANK;
         m.segments[1].sequenceId = 0;
         m.segments[1].stopTime = 1e-6;
         RefreshMultiSegmentEditor();
       },
       &TAB_MSEG, &TAB_MSEG_TABLE_SETTINGS, Cell(MSW_COL_REP, 1), false, {0, 65535, true}, 0, 0,
       [&] { return Num(std::strtod(mseg().segments[0].repetition.c_str(), nullptr)); },
       [] { UiTest_ClickTableCell(TAB_MSEG, TAB_MSEG_TABLE_SETTINGS, Cell(MSW_COL_REP, 1), false); }, nullptr,
       true, "1"},
      {"Tstop in row 2", nullptr, [] {}, &TAB_MSEG, &TAB_MSEG_TABLE_SETTINGS, Cell(MSW_COL_TSTOP, 2), false,
       {0, 1e300, false, true}, 0, 0, [&] { return Num(mseg().segments[1].stopTime * 1e6); },
       [] { UiTest_ClickTableCell(TAB_MSEG, TAB_MSEG_TABLE_SETTINGS, Cell(MSW_COL_TSTOP, 2), false); }},
      {"Frequency [GHz] in row 1", nullptr,
       [] {
         Choose(MBAR_PULSE_RFLISTNEW);
         Click(TAB_RFLIST, TAB_RFLIST_CMD_SETLEN);  // one point
       },
       &TAB_RFLIST, &TAB_RFLIST_TABLE_RFLIST, Cell(2, 1), false, {kRfListFrequencyMinGHz, kRfListFrequencyMaxGHz},
       0, 0, [&] { return Num(rf().points.Get(0).frequency); }},
      {"Level [dBm] in row 1", nullptr,
       [] { Click(TAB_RFLIST, TAB_RFLIST_CMD_SETLEN); },  // the point again: a frequency of 0 ended the list
       &TAB_RFLIST, &TAB_RFLIST_TABLE_RFLIST, Cell(3, 1), false, {kRfListLevelMinDbm, kRfListLevelMaxDbm}, 0, 0,
       [&] { return Num(rf().points.Get(0).level); }},
      {"Set Length", nullptr, [] {}, &TAB_RFLIST, &TAB_RFLIST_NUM_LEN, {}, false, {1, 10000, true}, 0, 0,
       [&] { return Num(rf().length); }},
      {"Dwell Time", nullptr, [] {}, &TAB_RFLIST, &TAB_RFLIST_NUM_DWELL, {}, false, {0.001, 10000}, 0, 0,
       [&] { return Num(rf().dwell); }},
      {"Frequency Min", nullptr, [] {}, &TAB_RFLIST, &TAB_RFLIST_NUM_MIN, {}, false, {-140, 30}, 0, 0,
       [&] { return Num(rf().min); }},
      {"Level Step", nullptr, [] { ASSERT_EQ(UiTest_ChooseRingIndex(TAB_RFLIST, TAB_RFLIST_RING_DMODE_2, 1), 1); },
       &TAB_RFLIST, &TAB_RFLIST_NUM_STEP_2, {}, false, {0.001, 10}, 0, 0, [&] { return Num(rf().step2); }},
      {"Name", "RF list name", [] {}, &TAB_RFLIST, &TAB_RFLIST_STR_NAME, {}, true, {}, 63, 63,
       [&] { return rf().name.str(); }},
      {"Data Bits", nullptr,
       [] {
         Choose(MBAR_PRJ_DSRC);
         Click(DATAEDIT, DATAEDIT_CMD_ADD);
       },
       &DATAEDIT, &DATAEDIT_STR_DATA, {}, true, {}, 1023, 4096, [] { return DataSourceTable[0].data.str(); }},
      {"Comment", nullptr, [] {}, &DATAEDIT, &DATAEDIT_STR_COMMENT, {}, true, {}, 255, 1023,
       [] { return DataSourceTable[0].comment.str(); }},
      {"Name", "Data source name", [] {}, &DATAEDIT, &DATAEDIT_STR_NAME, {}, true, {}, 63, 63,
       [] { return DataSourceTable[0].name.str(); }},
      {"Default Path for Linux Based Instruments", "default folder", [] { Choose(MBAR_OPT_PREF); }, &GENWV,
       &GENWV_STR_DEF_LIN, {}, true, {}, 1023, 255, [] { return g_Settings.Project.pathLin.str(); }, nullptr,
       &PREFERENCE_CMD_ACCEPT},
      {"Default Path for Microsoft Windows Based Instruments", "default folder", [] { Choose(MBAR_OPT_PREF); }, &GENWV,
       &GENWV_STR_DEF_WIN, {}, true, {}, 1023, 255, [] { return g_Settings.Project.pathWin.str(); }, nullptr,
       &PREFERENCE_CMD_ACCEPT},
      {"Address", nullptr,
       [] {
         Choose(MBAR_INSTR_INSTRSETUP);
         ASSERT_EQ(UiTest_ChooseRingIndex(INSTRMAN, INSTRMAN_RING_INT, 2), 1);  // GPIB
       },
       &INSTRMAN, &INSTRMAN_NUM_SEL2, {}, false, {0, 31, true}, 0, 0, [] { return Num(g_Settings.GpibDev); },
       nullptr, nullptr, false},
      {"Serial", nullptr, [] { ASSERT_EQ(UiTest_ChooseRingIndex(INSTRMAN, INSTRMAN_RING_INT, 0), 1); }, &INSTRMAN,
       &INSTRMAN_STR_2, {}, true, {}, 31, 31, [] { return g_Settings.UsbSer.str(); }, nullptr, nullptr, false},
      {"Comment", nullptr, [] {}, &INSTRMAN, &INSTRMAN_STR_VISA_COMMENT, {}, true, {}, 255, 255,
       [] { return g_Settings.RscComm.str(); }, nullptr, nullptr, false},
      {"Domain", nullptr, [] {}, &INSTRMAN, &INSTRMAN_STR_LAN_DOMAIN, {}, true, {}, 255, 255,
       [] { return g_Settings.LANScn.str(); }, nullptr, nullptr, false},
      {"Host or IP", nullptr, [] { ASSERT_EQ(UiTest_ChooseRingIndex(INSTRMAN, INSTRMAN_RING_INT, 1), 1); },
       &INSTRMAN, &INSTRMAN_STR_1, {}, true, {}, 255, 255, [] { return g_Settings.Host.str(); }, nullptr, nullptr,
       false},
  };

  const double none = std::nan("");
  std::vector<std::string> kept;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    e.prepare();
    std::vector<Probe> probes;
    if (e.text) {
      // Accented characters (two bytes) up to the record's bytes or the
      // field's characters, whichever ends first; then one more; then 300.
      const int k = std::min(e.chars, e.bytes / 2);
      std::string atLimit;
      for (int i = 0; i < k; ++i) atLimit += "\xC3\xA9";
      if (e.bytes - 2 * k >= 1 && k < e.chars) atLimit += "a";
      probes = {{"1,5", 0},          {"tab\t<&>\"'", 0},         {"bell\x07", 0, false, true},
                {atLimit + "\xC3\xA9", 0}, {std::string(300, 'x'), 0}, {atLimit, 0}};
    } else {
      probes = {{"1,5", none}, {"abc", none}, {"1e3", 1e3}, {" 2 ", 2}, {"", none}, {"2.9", 2.9, true},
                {"7.0000000000000000001", 7.0, true}, {"1e400", none}, {"1e-400", none},
                {"12." + std::string(300, '0') + "5", 12.0, true}, {"7" + std::string(300, ' ') + "x", none}};
      if (e.range.hi < 1e300) probes.push_back({Num(e.range.hi + 1), e.range.hi + 1});
      if (e.range.lo > -1e300) probes.push_back({Num(e.range.lo - 1), e.range.lo - 1});
    }
    for (const Probe& p : probes) {
      SCOPED_TRACE("\"" + p.typed.substr(0, 12) + "\"");
      const std::string before = e.stored();
      // What the entry should leave: taken, limited (a message), or refused
      // (a message, nothing changed).
      std::string expected = before;
      bool refused = false, limited = false, popup = false;
      if (e.text) {
        const bool fitsField = static_cast<int>(cz::Utf8CharCount(p.typed)) <= e.chars;
        refused = !fitsField || static_cast<int>(p.typed.size()) > e.bytes || p.control;
        popup = refused && fitsField && !p.control && e.apply != nullptr;
        if (!refused) expected = p.typed;
      } else if (p.typed.empty() && e.empty) {
        expected = e.empty;
      } else {
        int room = -1, type = -1;  // a text cell's characters: a longer text is refused, never cut
        if (e.cell.x > 0 && GetTableCellAttribute(*e.panel, *e.control, e.cell, ATTR_CELL_TYPE, &type) >= 0 &&
            type == VAL_CELL_STRING)
          GetTableCellAttribute(*e.panel, *e.control, e.cell, ATTR_MAX_ENTRY_LENGTH, &room);
        const double v = p.value;
        refused = std::isnan(v) || (e.range.whole && p.fraction) || (e.range.loOpen && v <= e.range.lo) ||
                  (room > 0 && static_cast<int>(p.typed.size()) > room);
        limited = !refused && (v < e.range.lo || v > e.range.hi);
        if (!refused) expected = Num(std::min(std::max(v, e.range.lo), e.range.hi));
      }
      const std::string said = Enter(e, p.typed, popup);
      EXPECT_EQ(e.stored(), expected);
      const bool named = said.find(e.name) != std::string::npos || (e.alt && said.find(e.alt) != std::string::npos);
      const bool error = said.find("rror") != std::string::npos;
      EXPECT_TRUE(refused ? named && error : limited ? named && said.find("brought to") != std::string::npos : !error)
          << said;
      // A text beyond the field is refused naming the characters that fit
      // the record, not more.
      if (e.text && static_cast<int>(cz::Utf8CharCount(p.typed)) > e.chars) {
        EXPECT_NE(said.find(cz::FormatC("at most %d of these fit", e.chars)), std::string::npos) << said;
      }
    }
  }

  // The envelope tables only show the pulse's points: no cell takes typing.
  ASSERT_TRUE(PulseTable[0].envelope.SetIq({0.5, 0.25}, {0.125, -0.5}));
  ClickLibraryItem(kPulseLibraryTag, 0);
  ShowPulseInEditor();  // the pulse was shown already: its envelope is new
  for (const auto& [panel, table] : {std::pair{T_ENV, T_ENV_TABLE_ARBENVEL}, std::pair{T_IQ, T_IQ_TABLE_ARBENVEL}}) {
    int rows = 0, columns = 0;
    GetNumTableRows(panel, table, &rows);
    GetNumTableColumns(panel, table, &columns);
    ASSERT_EQ(rows, 2);
    for (int column = 1; column <= columns; ++column)
      EXPECT_EQ(UiTest_TypeTableCell(panel, table, Cell(column, 1), "0.75"), 0) << "envelope column " << column;
  }
  EXPECT_EQ(PulseTable[0].envelope.Values()[0], 0.5);

  // Save and Load give back what was stored.
  for (const Entry& e : entries) kept.push_back(e.stored());
  const std::string project = home_ + "/entries.prj";
  ASSERT_EQ(SaveProject(PulseTable, SequenceTable, project.c_str()), 1);
  ASSERT_EQ(LoadProject(PulseTable, SequenceTable, project.c_str(), 0), 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kept) {
      EXPECT_EQ(entries[i].stored(), kept[i]) << entries[i].name << " after Save and Load";
    }
  }
}

}  // namespace
