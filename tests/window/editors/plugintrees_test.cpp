// Plug-in trees and the report-type ring, filled from module table rows,
// and the Plugin Info page reached through the library tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/LibraryTree.h"
#include "window/panels/PanelIds.h"
#include "model/PluginLoader.h"
#include "window/panels/PulsePanelIds.h"
#include "window/editors/PluginTrees.h"
#include "tests/support/LibraryWindowFixture.h"

namespace {

using Labels = std::vector<std::string>;

class PluginTreesTest : public cz::test::LibraryWindowTest {
 protected:
  void SetUp() override {
    LibraryWindowTest::SetUp();
    // Modulation tree as the modulation sub-panel builds it.
    for (const char* root : {"_INT", "_PLUGIN"}) {
      InsertTreeItem(P_MOD, P_MOD_TREE_MOD, VAL_SIBLING, -1, VAL_LAST, root, root, nullptr, 0);
      // Groups are added while only the _INT root exists, so parent index 0 is _INT and the four
      // groups become its children before _PLUGIN is added as the second root.
      if (std::string(root) == "_INT")
        for (const char* group : {"_AM", "_FM", "_PSK", "_OTHER"})
          InsertTreeItem(P_MOD, P_MOD_TREE_MOD, VAL_CHILD, 0, VAL_LAST, group, group, nullptr, 0);
    }
    // The global panel and control handles are assigned here, so the report-type ring that the
    // fill functions change is this ring, which starts with OFF (value 0) and Text (value 1).
    DATALOG = NewPanel(0, "Report", 0, 0, 200, 300);
    DATALOG_RING_REPORTTYPE = NewCtrl(DATALOG, CTRL_RING, "", 10, 10);
    InsertListItem(DATALOG, DATALOG_RING_REPORTTYPE, -1, "OFF", 0);
    InsertListItem(DATALOG, DATALOG_RING_REPORTTYPE, -1, "Text", 1);
    FILTER = NewPanel(0, "Filter", 0, 0, 200, 300);
    FILTER_TREE_FILTER = NewCtrl(FILTER, CTRL_TREE, "", 10, 10);
    // The filter tree starts with only its root item; a test must add a _PLUGIN child itself for
    // filter plug-ins to have a branch to go into.
    InsertTreeItem(FILTER, FILTER_TREE_FILTER, VAL_SIBLING, -1, VAL_LAST, "Filter", "_FILTER", nullptr, 0);
  }

  // Appends at ModuleTable[ModuleCount] and advances the count, so module indices follow call
  // order; the entry is reset first, so no field from an earlier test remains.
  static void AddModule(const char* name, const char* type) {
    ModuleEntry& m = ModuleTable[ModuleCount++];
    m = ModuleEntry{};
    m.Name = name;
    m.Type = type;
    // Version, author and comment are built from the name, so the Plugin Info test can tell which
    // module a page shows.
    m.Version = std::string("V ") + name;
    m.Author = std::string("by ") + name;
    m.Comment = std::string("About ") + name + "\nsecond line";
  }

  // Returns the labels of the direct children of the item with this tag, in tree order;
  // grandchildren are not included.
  static Labels ChildLabels(int panel, int tree, const char* tag) {
    Labels labels;
    int root = -1, n = 0;
    GetTreeItemFromTag(panel, tree, tag, &root);
    GetTreeItemNumChildren(panel, tree, root, &n);
    for (int k = 0; k < n; ++k) {
      int child = -1;
      char label[256] = "";
      GetTreeItemChild(panel, tree, root, k, &child);
      GetLabelFromIndex(panel, tree, child, label, sizeof label);
      labels.push_back(label);
    }
    return labels;
  }

  static Labels RingLabels() {
    Labels labels;
    int n = 0;
    GetNumListItems(DATALOG, DATALOG_RING_REPORTTYPE, &n);
    for (int i = 0; i < n; ++i) {
      char label[256] = "";
      GetLabelFromIndex(DATALOG, DATALOG_RING_REPORTTYPE, i, label, sizeof label);
      labels.push_back(label);
    }
    return labels;
  }

  // Runs all four fills, so one call checks every place a module can appear.
  static void FillAll() {
    FillPluginTree();
    FillModulationTypeTree();
    FillReportTypeRing();
    FillFilterTree();
  }
};

// Six modules are added; only an exact "modulation" type reaches the modulation tree, so "Mixed"
// appears only in the general plug-in list.
TEST_F(PluginTreesTest, EachModuleAppearsWhereItsExactTypeBelongs) {
  AddModule("Sky", "modulation");
  AddModule("Bend", "modulation");
  AddModule("Fennel", "report");
  AddModule("Jit", "jitter");
  AddModule("Flt", "filter");
  AddModule("Mixed", "modulation and report");
  // Gives the filter tree a _PLUGIN branch under its root (index 0), where Flt should appear.
  InsertTreeItem(FILTER, FILTER_TREE_FILTER, VAL_CHILD, 0, VAL_LAST, "Plug-in", "_PLUGIN", nullptr, 0);
  FillAll();

  EXPECT_EQ((Labels{"Sky", "Bend", "Fennel", "Jit", "Flt", "Mixed"}), Children("_PLUGINS"));
  int value = -1, image = -1;
  GetValueFromIndex(PANEL_MAIN, Tree(), Child("_PLUGINS", 3), &value);
  // Jit is module 3, and the item value is that module index.
  EXPECT_EQ(3, value);
  GetTreeItemAttribute(PANEL_MAIN, Tree(), Child("_PLUGINS", 3), ATTR_IMAGE_INDEX, &image);
  EXPECT_EQ(IMAGE_PLUGIN, image);
  // Rebuilding the library tree must not remove the plug-in items: all six are still there
  // afterwards.
  RebuildLibraryTree();  // the library rebuild leaves them alone
  EXPECT_EQ(6u, Children("_PLUGINS").size());

  EXPECT_EQ((Labels{"Sky", "Bend"}), ChildLabels(P_MOD, P_MOD_TREE_MOD, "_PLUGIN"));
  EXPECT_EQ((Labels{"OFF", "Text", "Fennel"}), RingLabels());
  int ringValue = -1;
  GetValueFromIndex(DATALOG, DATALOG_RING_REPORTTYPE, 2, &ringValue);
  // Fennel is module 2, so its ring value is 2 + 2 = 4; this keeps it clear of the built-in values
  // 0 and 1.
  EXPECT_EQ(4, ringValue);  // module index 2 + 2
  EXPECT_EQ((Labels{"Flt"}), ChildLabels(FILTER, FILTER_TREE_FILTER, "_PLUGIN"));
  int flt = -1, mark = -1;
  GetTreeItemFromTag(FILTER, FILTER_TREE_FILTER, "Flt", &flt);
  GetTreeItemAttribute(FILTER, FILTER_TREE_FILTER, flt, ATTR_MARK_TYPE, &mark);
  EXPECT_EQ(VAL_MARK_CHECK, mark);
}

TEST_F(PluginTreesTest, BuiltInModulationTypesStandUnderTheirGroups) {
  FillAll();
  EXPECT_EQ((Labels{"AM", "ASK"}), ChildLabels(P_MOD, P_MOD_TREE_MOD, "_AM"));
  EXPECT_EQ(8u, ChildLabels(P_MOD, P_MOD_TREE_MOD, "_FM").size());
  EXPECT_EQ((Labels{"BPSK", "Polyphase", "QPSK", "MSK", "8PSK"}), ChildLabels(P_MOD, P_MOD_TREE_MOD, "_PSK"));
  EXPECT_EQ((Labels{"VSB8", "VSB16"}), ChildLabels(P_MOD, P_MOD_TREE_MOD, "_OTHER"));
  // After the fill, _INT holds its four groups followed by an OFF item.
  EXPECT_EQ((Labels{"_AM", "_FM", "_PSK", "_OTHER", "OFF"}), ChildLabels(P_MOD, P_MOD_TREE_MOD, "_INT"));
  int bpsk = -1, value = -1, collapsed = -1;
  // The BPSK item is found by the tag "barker", not by its label, and its value is 1.
  GetTreeItemFromTag(P_MOD, P_MOD_TREE_MOD, "barker", &bpsk);
  ASSERT_GE(bpsk, 0);
  GetValueFromIndex(P_MOD, P_MOD_TREE_MOD, bpsk, &value);
  EXPECT_EQ(1, value);
  int root = -1;
  GetTreeItemFromTag(P_MOD, P_MOD_TREE_MOD, "_INT", &root);
  GetTreeItemAttribute(P_MOD, P_MOD_TREE_MOD, root, ATTR_COLLAPSED, &collapsed);
  EXPECT_EQ(0, collapsed);

  // No plug-ins: the plug-in branches stay empty, the ring holds its two items,
  // and a filter tree without a plug-in branch gets nothing.
  EXPECT_TRUE(Children("_PLUGINS").empty());
  // Without modules the plug-in branches stay empty, and the filter tree keeps only its root
  // because it has no _PLUGIN branch.
  EXPECT_TRUE(ChildLabels(P_MOD, P_MOD_TREE_MOD, "_PLUGIN").empty());
  EXPECT_EQ((Labels{"OFF", "Text"}), RingLabels());
  int items = 0;
  GetNumTreeItems(FILTER, FILTER_TREE_FILTER, &items);
  EXPECT_EQ(1, items);
}

TEST_F(PluginTreesTest, ChoosingAPluginItemShowsItsTextsOnThePluginInfoPage) {
  AddModule("Sky", "modulation");
  AddModule("Bend", "modulation");
  FillPluginTree();
  // Clicking the second plug-in item must fill the info page with module 1's texts and make the
  // Plugin Info page the active one.
  Click(Child("_PLUGINS", 1));
  char text[256] = "";
  GetCtrlVal(TAB_INFO, TAB_INFO_STR_NAME, text, sizeof text);
  EXPECT_STREQ("Bend", text);
  GetCtrlVal(TAB_INFO, TAB_INFO_STR_VERSION, text, sizeof text);
  EXPECT_STREQ("V Bend", text);
  GetCtrlVal(TAB_INFO, TAB_INFO_STR_AUTHOR, text, sizeof text);
  EXPECT_STREQ("by Bend", text);
  GetCtrlVal(TAB_INFO, TAB_INFO_TXT_COMMENT, text, sizeof text);
  EXPECT_STREQ("About Bend\nsecond line", text);
  EXPECT_EQ("00000111", Pages());
  EXPECT_EQ(PAGE_PLUGIN_INFO, ActivePage());

  // With two modules, indices 2 and -1 are out of range; these calls leave the page showing Bend.
  ShowPluginInfo(2);  // no such module
  ShowPluginInfo(-1);
  GetCtrlVal(TAB_INFO, TAB_INFO_STR_NAME, text, sizeof text);
  EXPECT_STREQ("Bend", text);
}

}  // namespace
