// The modulation page: choosing a type in the tree, its parameter rows,
// the data controls' dimming, the tree marks and the parameter commits.
#include <gtest/gtest.h>

#include <string>

#include "model/Keywords.h"
#include "window/editors/PulseModPage.h"
#include "model/ModulationTypes.h"
#include "platform/core/CLocale.h"
#include "window/toolkit/TestDriver.h"
#include "tests/support/PulseEditorFixture.h"
#include "window/panels/pulse/ModulationPanel.h"

namespace {

using cz::test::PulseEditorTest;

// Adds lookups into the built-in modulation table and the tree's mark state to the pulse editor
// fixture.
class PulseModPageTest : public PulseEditorTest {
 protected:
  // The first built-in type whose need of data bits is `needsData`.
  static int TypeWithData(bool needsData) {
    // Walks rows up to the end sentinel, skipping code 0 and types whose first definition key is
    // 0, so the type found has at least one parameter row; -1 when no row matches.
    for (const ModulationTypeInfo& row : ModulationTypeTable) {
      if (row.code == kModulationTableEnd) break;
      if (row.code != 0 && (row.needsData != 0) == needsData && row.definitions != nullptr &&
          row.definitions[0].key != 0)
        return row.code;
    }
    return -1;
  }
  // Reads the item's mark state: 1 marked, 0 not.
  static int Marked(int item) {
    int state = 0;
    GetTreeItemAttribute(P_MOD, P_MOD_TREE_MOD, item, ATTR_MARK_STATE, &state);
    return state;
  }
};

TEST_F(PulseModPageTest, ChoosingATypeLoadsItsRowsAndDimsTheDataControls) {
  PulseRecord& p = ShowNewPulse("p1");
  const int withData = TypeWithData(true), withoutData = TypeWithData(false);
  ASSERT_GT(withData, 0);
  ASSERT_GT(withoutData, 0);
  // The tree item is looked up by the type's keyword.
  const int dataItem = TreeItem(ModulationToKeyword(withData));
  ASSERT_GE(dataItem, 0);
  ASSERT_EQ(1, UiTest_ClickTreeItem(P_MOD, P_MOD_TREE_MOD, dataItem, false));
  EXPECT_EQ(withData, p.modulation);
  EXPECT_EQ(1, Marked(dataItem));
  EXPECT_GT(Rows(P_MOD, P_MOD_TABLE_CONF), 0);
  EXPECT_EQ(ModulationTypeTable[0].code, 0);
  // The parameter table shows exactly the rows counted for the chosen type.
  EXPECT_EQ(ModParamRowCount(), Rows(P_MOD, P_MOD_TABLE_CONF));
  EXPECT_GT(p.modParams.LeadingCount(), 0);
  EXPECT_EQ(0, Attr(P_MOD, P_MOD_TABLE_DATA, ATTR_DIMMED));

  const int plainItem = TreeItem(ModulationToKeyword(withoutData));
  ASSERT_EQ(1, UiTest_ClickTreeItem(P_MOD, P_MOD_TREE_MOD, plainItem, false));
  EXPECT_EQ(withoutData, p.modulation);
  // Choosing another type removes the mark from the previous item.
  EXPECT_EQ(0, Marked(dataItem));
  EXPECT_EQ(1, Attr(P_MOD, P_MOD_TABLE_DATA, ATTR_DIMMED));
  EXPECT_EQ(1, Attr(P_MOD, P_MOD_CMD_ADD, ATTR_DIMMED));
  // The plug-in code needs data; the end sentinel is no type and gives -1.
  EXPECT_EQ(1, ModulationNeedsData(kModulationPlugin));
  EXPECT_EQ(-1, ModulationNeedsData(kModulationTableEnd));
}

TEST_F(PulseModPageTest, GroupsAndTheCurrentTypeChangeNothing) {
  PulseRecord& p = ShowNewPulse("p1");
  const int type = TypeWithData(false);
  // Returns 1 when the type changes and 0 for the pulse's current type, which leaves its
  // parameters as they are.
  ASSERT_EQ(1, ChooseModulationTreeItem(TreeItem(ModulationToKeyword(type))));
  // An edited value survives a click on the pulse's own type.
  ASSERT_TRUE(p.modParams.Mutable(0) != nullptr);
  p.modParams.Mutable(0)->value = "12345";
  EXPECT_EQ(0, ChooseModulationTreeItem(TreeItem(ModulationToKeyword(type))));
  EXPECT_EQ("12345", std::string(p.modParams[0].value.c_str()));
  // Group nodes of the tree are not types: clicking them leaves the modulation as it was.
  for (const char* tag : {"_INT", "_AM", "_FM", "_PSK", "_OTHER", "_PLUGIN"}) {
    ASSERT_GE(TreeItem(tag), 0) << tag;
    ASSERT_EQ(1, UiTest_ClickTreeItem(P_MOD, P_MOD_TREE_MOD, TreeItem(tag), false));
    EXPECT_EQ(type, p.modulation) << tag;
  }
}

TEST_F(PulseModPageTest, ShowMarksTheTypeAndTableCommitsFollowTheType) {
  PulseRecord& p = ShowNewPulse("p1");
  // Type 0 ("OFF"): commits of the parameter table do nothing.
  Status().clear();
  // Row 1, column 2: table rows are numbered from 1.
  ModulationParamTableCb(P_MOD, P_MOD_TABLE_CONF, EVENT_COMMIT, nullptr, 1, 2);
  EXPECT_TRUE(Status().empty());
  const int type = TypeWithData(true);
  p.modulation = static_cast<int8_t>(type);
  ShowPulseInEditor();
  const int item = TreeItem(ModulationToKeyword(type));
  EXPECT_EQ(1, Marked(item));
  int active = -1;
  GetActiveTreeItem(P_MOD, P_MOD_TREE_MOD, &active);
  EXPECT_EQ(item, active);
  // A plug-in that is not loaded: nothing marked, commits ignored.
  p.modulation = kModulationPlugin;
  p.pluginName = "absent";
  ShowPulseInEditor();
  EXPECT_EQ(0, Marked(item));
  // The data table stays undimmed because the plug-in code needs data.
  EXPECT_EQ(0, Attr(P_MOD, P_MOD_TABLE_DATA, ATTR_DIMMED));
  ModulationParamTableCb(P_MOD, P_MOD_TABLE_CONF, EVENT_COMMIT, nullptr, 1, 2);
  // No settings change is logged for a plug-in that is not loaded.
  EXPECT_EQ(0, Logged("Changing plugin settings for 'absent'..."));
}

TEST_F(PulseModPageTest, OutOfLimitValuesAreStoredAndReported) {
  PulseRecord& p = ShowNewPulse("p1");
  ASSERT_EQ(1, ChooseModulationTreeItem(TreeItem(ModulationToKeyword(TypeWithData(false)))));
  int row = -1;
  // The first DOUBLE row; its maximum is parsed with StrtodC, independent of the process locale.
  for (int r = 0; r < ModParamRowCount(); ++r)
    if (ModulationParamTable[r].type == "DOUBLE") {
      row = r;
      break;
    }
  ASSERT_GE(row, 0);
  const double max = cz::StrtodC(ModulationParamTable[row].max.c_str(), nullptr);
  // Twice the maximum plus one, e.g. max 10 gives 21.
  ASSERT_GE(SetTableCellVal(P_MOD, P_MOD_TABLE_CONF, Cell(2, row + 1), max * 2.0 + 1.0), 0);
  Status().clear();
  ModulationParamTableCb(P_MOD, P_MOD_TABLE_CONF, EVENT_COMMIT, nullptr, row + 1, 2);
  EXPECT_TRUE(StatusShown("Error: Parameters Out Of Limits"));
  const int entry = p.modParams.Find(ModulationParamTable[row].name.c_str());
  ASSERT_GE(entry, 0);
  // The out-of-limit value is kept in the record despite the error shown.
  EXPECT_DOUBLE_EQ(max * 2.0 + 1.0, cz::StrtodC(p.modParams[entry].value.c_str(), nullptr));
}

}  // namespace
