// The RF List page in the main window: tab page 4 "RF List", with its
// controls, tooltips and the table's columns carried over into the page.
#include <string>

#include <gtest/gtest.h>

#include "shell/core/LibraryTree.h"
#include "window/panels/PanelIds.h"
#include "tests/support/OffscreenApp.h"
#include "window/panels/main/MainPanel.h"
#include "window/panels/main/RfListPage.h"

namespace {

class RfListPageTest : public cz::test::OffscreenAppTest {};

TEST_F(RfListPageTest, TheMainWindowCarriesThePageAsTabFour) {
  const int main = BuildMainPanel(0);
  ASSERT_GT(main, 0);
  // The index comes from the page map, and a negative value would mean the page is left out of the
  // build.
  const int index = MainTabIndex(PAGE_RF_LIST);
  ASSERT_GE(index, 0);
  char label[64] = "";
  GetTabPageAttribute(main, PANEL_MAIN_TAB, index, ATTR_LABEL_TEXT, label, sizeof label);
  EXPECT_STREQ(label, "RF List");
  // RF List comes directly after Multi Segment in tab order.
  EXPECT_EQ(index, MainTabIndex(PAGE_MULTI_SEGMENT) + 1);
  int page = 0;
  // Its controls are read through the tab page's own panel handle.
  ASSERT_GE(GetPanelHandleFromTabPage(main, PANEL_MAIN_TAB, index, &page), 0);

  char tip[128] = "";
  GetCtrlAttribute(page, TAB_RFLIST_CMD_PRINTLIST, ATTR_TOOLTIP_TEXT, tip, sizeof tip);
  EXPECT_STREQ(tip, "Export list data to text file");
  int columns = 0, rows = 0;
  GetNumTableColumns(page, TAB_RFLIST_TABLE_RFLIST, &columns);
  GetNumTableRows(page, TAB_RFLIST_TABLE_RFLIST, &rows);
  EXPECT_EQ(columns, 3);
  // The table starts with one row across its three columns.
  EXPECT_EQ(rows, 1);
  GetTableColumnAttribute(page, TAB_RFLIST_TABLE_RFLIST, RFLIST_COL_FREQUENCY, ATTR_LABEL_TEXT, label, sizeof label);
  EXPECT_STREQ(label, "Frequency [GHz]");
  char ring[32] = "";
  // Item 2 of the second mode ring is "Unique Rand".
  GetLabelFromIndex(page, TAB_RFLIST_RING_DMODE_2, 2, ring, sizeof ring);
  EXPECT_STREQ(ring, "Unique Rand");
  // The main panel built by this test is discarded here.
  DiscardPanel(main);
}

}  // namespace
