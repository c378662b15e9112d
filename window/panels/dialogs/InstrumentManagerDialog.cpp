// The Instrument Manager dialog (658 x 809): the tree on the left, the scan
// frame, the add-manually frame and the device information on the right.
#include "window/panels/dialogs/InstrumentManagerDialog.h"

#include <iterator>

#include "window/panels/PanelIds.h"
#include "window/pages/InstrumentManager.h"
#include "window/panels/main/Icons.h"
#include "window/panels/main/PanelBuild.h"

// Each id stays -1 until the build stores the created control's id through the .id address that
// CZ_IM gives; the same table also fills INSTRMAN ids declared in PanelIds.h, such as STR_1 and
// RING_DEV.
int INSTRMAN_STR_INSTR = -1;
int INSTRMAN_TEXTMSG_51 = -1;
int INSTRMAN_CMD_DEL = -1;
int INSTRMAN_CMD_ADD = -1;
int INSTRMAN_CMD_SCAN_LAN = -1;
int INSTRMAN_CMD_SCAN = -1;
int INSTRMAN_STR_INSTR_2 = -1;
int INSTRMAN_CMD_EXIT = -1;
int INSTRMAN_TREE_INSTR = -1;
int INSTRMAN_DECORATION_3 = -1;
int INSTRMAN_DECORATION = -1;

namespace {

// Fixed size, 658 high by 809 wide; the right-hand area runs from left 452 to 797 (452 + 345).
const PanelDef kManagerPanel = {"INSTRMAN", "Instrument Manager", 100, 100, 658, 809, nullptr,
                                {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_SIZABLE, 0),
                                 AttrI(ATTR_CAN_MAXIMIZE, 0)},
                                {}};

// Shared look of the add-manually fields; like every look list in these files it ends with an
// empty UiAttr{}, so new entries go before it.
constexpr UiAttr kFieldLook[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT),
                                 UiAttr{}};
// Integer numerics from 0 in steps of 1, default 0; each user adds its own maximum in .attrs, 31
// for the address and 8 for both board fields.
constexpr UiAttr kIntLook[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DATA_TYPE, VAL_INTEGER),
                               AttrI(ATTR_MIN_VALUE, 0),       AttrI(ATTR_INCR_VALUE, 1),
                               AttrI(ATTR_DFLT_VALUE, 0),      AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT),
                               UiAttr{}};

// The fields of the chosen interface share one row.
constexpr int kFieldRow = 250, kFieldLabelRow = 232;

// Expands to the id address and the name as text, e.g. CZ_IM(CMD_DEL) gives .id =
// &INSTRMAN_CMD_DEL, .constName = "CMD_DEL"; it is undefined again right after the table.
#define CZ_IM(name) .id = &INSTRMAN_##name, .constName = #name

// On row 250 STR_1 (470 to 780) covers NUM_SEL2 at 570 and STR_2 at 640, and RING_DEV and NUM_SEL1
// also start at 470, so these fields overlap where shown together; CMD_DEL starts dimmed, and
// STR_INSTR (200 x 345) sits at 402 under the heading at 380.
const CtrlDef kManagerCtrls[] = {
    {CZ_IM(STR_INSTR), .kind = CTRL_TEXT_MSG, .label = "", .top = 402, .left = 452, .callback = nullptr,
     .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_DFLT_VALUE, ""), AttrS(ATTR_TEXT_FONT, "Courier New"),
               AttrI(ATTR_TEXT_BGCOLOR, 0xF7F7F7), AttrI(ATTR_SIZE_TO_TEXT, 0)},
     .height = 200, .width = 345},
    {CZ_IM(TEXTMSG_51), .kind = CTRL_TEXT_MSG, .label = "", .top = 622, .left = 12, .callback = nullptr,
     .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_DFLT_VALUE, "Double Click to Select the Target Device"),
               AttrI(ATTR_TEXT_BGCOLOR, VAL_TRANSPARENT), AttrI(ATTR_SIZE_TO_TEXT, 1)}},
    {CZ_IM(STR_2), .kind = CTRL_STRING, .label = "Serial", .top = kFieldRow, .left = 640,
     .callback = AddDeviceFieldsCb, .look = kFieldLook,
     // No more than the settings hold (31 characters; a longer serial composed
     // the resource of another instrument).
     .attrs = {AttrI(ATTR_MAX_ENTRY_LENGTH, 31), AttrS(ATTR_DFLT_VALUE, "123123")}, .width = 140,
     .labelTop = kFieldLabelRow, .labelLeft = 640},
    {CZ_IM(STR_LAN_DOMAIN), .kind = CTRL_STRING, .label = "Domain", .top = 92, .left = 640,
     .callback = AddDeviceFieldsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_MAX_ENTRY_LENGTH, 255), AttrS(ATTR_DFLT_VALUE, "Instrument"),
               AttrS(ATTR_TOOLTIP_TEXT, "Domain name for LAN scanning")},
     .width = 140, .labelTop = 94, .labelLeft = 590},
    {CZ_IM(STR_VISA_COMMENT), .kind = CTRL_STRING, .label = "Comment", .top = 310, .left = 470,
     .callback = AddDeviceFieldsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_MAX_ENTRY_LENGTH, 255), AttrS(ATTR_DFLT_VALUE, "")}, .width = 310, .labelTop = 292,
     .labelLeft = 470},
    {CZ_IM(STR_1), .kind = CTRL_STRING, .label = "STR1", .top = kFieldRow, .left = 470,
     .callback = AddDeviceFieldsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_MAX_ENTRY_LENGTH, 255), AttrS(ATTR_DFLT_VALUE, "")}, .width = 310,
     .labelTop = kFieldLabelRow, .labelLeft = 470},
    {CZ_IM(CMD_DEL), .kind = CTRL_PICTURE_BUTTON, .label = "", .top = 8, .left = 12, .callback = DeleteDeviceCb,
     .look = nullptr,
     .attrs = {AttrI(ATTR_DIMMED, 1), AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT),
               AttrS(ATTR_TOOLTIP_TEXT, "Delete selected entry from tree")},
     .height = 26, .width = 26, .icon = kIconDelete},
    {CZ_IM(CMD_ADD), .kind = CTRL_COMMAND_BUTTON, .label = "Add Manually", .top = 160, .left = 470,
     .callback = AddDeviceCb, .look = nullptr, .attrs = {}, .height = 24, .width = 110},
    {CZ_IM(RING_DEV), .kind = CTRL_RING, .label = "Device", .top = kFieldRow, .left = 470,
     .callback = AddDeviceFieldsCb, .look = kFieldLook, .attrs = {AttrI(ATTR_DATA_TYPE, VAL_INTEGER)}, .width = 150,
     .labelTop = kFieldLabelRow, .labelLeft = 470},
    {CZ_IM(RING_INT), .kind = CTRL_RING, .label = "", .top = 196, .left = 470, .callback = AddDeviceFieldsCb,
     .look = kFieldLook, .attrs = {AttrI(ATTR_DATA_TYPE, VAL_INTEGER)}, .width = 110},
    {CZ_IM(NUM_SEL2), .kind = CTRL_NUMERIC, .label = "Address", .top = kFieldRow, .left = 570,
     .callback = AddDeviceFieldsCb, .look = kIntLook, .attrs = {AttrI(ATTR_MAX_VALUE, 31)}, .width = 70,
     .labelTop = kFieldLabelRow, .labelLeft = 570},
    {CZ_IM(NUM_SEL1), .kind = CTRL_NUMERIC, .label = "Board", .top = kFieldRow, .left = 470,
     .callback = AddDeviceFieldsCb, .look = kIntLook, .attrs = {AttrI(ATTR_MAX_VALUE, 8)}, .width = 70,
     .labelTop = kFieldLabelRow, .labelLeft = 470},
    {CZ_IM(NUM_BRD), .kind = CTRL_NUMERIC, .label = "Board", .top = 56, .left = 640,
     .callback = AddDeviceFieldsCb, .look = kIntLook,
     .attrs = {AttrI(ATTR_MAX_VALUE, 8), AttrS(ATTR_TOOLTIP_TEXT, "Local GPIB board number")}, .width = 70,
     .labelTop = 58, .labelLeft = 596},
    {CZ_IM(CMD_SCAN_LAN), .kind = CTRL_COMMAND_BUTTON, .label = "Scan LAN", .top = 90, .left = 470,
     .callback = ScanLanCb, .look = nullptr, .attrs = {}, .height = 24, .width = 100},
    {CZ_IM(CMD_SCAN), .kind = CTRL_COMMAND_BUTTON, .label = "Scan GPIB", .top = 54, .left = 470,
     .callback = ScanGpibCb, .look = nullptr, .attrs = {}, .height = 24, .width = 100},
    {CZ_IM(STR_INSTR_2), .kind = CTRL_TEXT_MSG, .label = "", .top = 380, .left = 452, .callback = nullptr,
     .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_DFLT_VALUE, "Device Information"),
               AttrI(ATTR_TEXT_BOLD, 1), AttrI(ATTR_TEXT_BGCOLOR, VAL_TRANSPARENT), AttrI(ATTR_SIZE_TO_TEXT, 1)}},
    {CZ_IM(CMD_EXIT), .kind = CTRL_PICTURE_BUTTON, .label = "", .top = 614, .left = 745,
     .callback = CloseInstrumentManagerCb, .look = nullptr, .attrs = {AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT)},
     .height = 32, .width = 52, .icon = kIconAccept},
    {CZ_IM(TREE_INSTR), .kind = CTRL_TREE, .label = "", .top = 38, .left = 12, .callback = InstrumentTreeCb,
     .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_TREE_COLUMNS, 2), AttrI(ATTR_COLUMN_LABELS_VISIBLE, 1)},
     .height = 578, .width = 425},
    {CZ_IM(DECORATION_3), .kind = CTRL_DECORATION, .label = "", .top = 148, .left = 452, .callback = nullptr,
     .look = nullptr, .attrs = {}, .height = 200, .width = 345},
    {CZ_IM(DECORATION), .kind = CTRL_DECORATION, .label = "", .top = 40, .left = 452, .callback = nullptr,
     .look = nullptr, .attrs = {}, .height = 90, .width = 345},
};
#undef CZ_IM

// One ring entry: the text shown and the integer value the ring holds for it.
struct RingItem {
  const char* label;
  int value;
};
// The ring stores these values, not the positions, so reading the device ring gives 70 for the
// first item; FillRing makes that item the default.
constexpr RingItem kDeviceItems[] = {{"Halvex", 70}, {"Pernot", 85}, {"Lumbra/Lumbrix", 75}, {"Nerrin", 95}};
// Here the values equal the positions 0 to 3, and USB becomes the default.
constexpr RingItem kInterfaceItems[] = {{"USB", 0}, {"TCP/IP", 1}, {"GPIB", 2}, {"Other", 3}};

// Tree images 0..3: group, device, device that failed to open, selected.
const char* const* const kTreeImages[] = {&kImageRoot, &kImageList, &kIconDelete, &kIconAccept};

// The two decorations come last, after the controls drawn over them, as the grey group backgrounds
// do in the Report dialog's order; the tree, the text messages and CMD_EXIT are not listed.
const int* const kManagerFront[] = {&INSTRMAN_CMD_DEL,   &INSTRMAN_CMD_ADD,     &INSTRMAN_CMD_SCAN,
                                    &INSTRMAN_CMD_SCAN_LAN, &INSTRMAN_STR_2,    &INSTRMAN_RING_DEV,
                                    &INSTRMAN_STR_1,     &INSTRMAN_NUM_SEL1,    &INSTRMAN_NUM_SEL2,
                                    &INSTRMAN_RING_INT,  &INSTRMAN_STR_VISA_COMMENT, &INSTRMAN_NUM_BRD,
                                    &INSTRMAN_STR_LAN_DOMAIN, &INSTRMAN_DECORATION_3, &INSTRMAN_DECORATION};

// Appends each item at the end (-1), then makes the first value the default and selects index 0,
// returning that call's status; items must hold at least one entry, since items[0] is read.
int FillRing(int panel, int ring, const RingItem* items, int count) {
  for (int i = 0; i < count; ++i) CZ_UI_TRY(InsertListItem(panel, ring, -1, items[i].label, items[i].value));
  CZ_UI_TRY(SetCtrlAttribute(panel, ring, ATTR_DFLT_VALUE, items[0].value));
  return SetCtrlIndex(panel, ring, 0);
}

// Registers the four images, sets both column widths, then adds the two groups at the top level of
// the tree.
int FillTree(int panel) {
  const int tree = INSTRMAN_TREE_INSTR;
  // Images are added in kTreeImages order, so their indices 0..3 follow it; reordering the array
  // changes which image each index shows.
  for (const char* const* image : kTreeImages) CZ_UI_TRY(PanelBuild_TreeImage(panel, tree, *image));
  // Wide enough for a socket resource string with a numeric address.
  CZ_UI_TRY(SetTreeColumnAttribute(panel, tree, 0, ATTR_COLUMN_WIDTH, 290));
  // 290 + 130 = 420 of the tree's 425 width.
  CZ_UI_TRY(SetTreeColumnAttribute(panel, tree, 1, ATTR_COLUMN_WIDTH, 130));
  CZ_UI_TRY(SetTreeColumnAttribute(panel, tree, 1, ATTR_LABEL_TEXT, "Column"));
  const struct {
    const char* label;
    const char* tag;
  } kGroups[] = {{"Discovered During Scan", kScannedBranchTag}, {"Manually Added Instruments", kManualBranchTag}};
  for (const auto& group : kGroups) {
    // VAL_SIBLING with relative index -1 and VAL_LAST appends at the top level after any existing
    // item, giving the group the tag from the header; a negative result is a status, not an index.
    const int item = InsertTreeItem(panel, tree, VAL_SIBLING, -1, VAL_LAST, group.label, group.tag, nullptr, 0);
    CZ_UI_TRY(item);
    // Both the expanded and the collapsed image of a group are INSTR_IMAGE_BRANCH, so the icon
    // does not change when a group opens.
    CZ_UI_TRY(SetTreeItemAttribute(panel, tree, item, ATTR_IMAGE_INDEX, INSTR_IMAGE_BRANCH));
    CZ_UI_TRY(SetTreeItemAttribute(panel, tree, item, ATTR_COLLAPSED_IMAGE_INDEX, INSTR_IMAGE_BRANCH));
  }
  return 0;
}

}  // namespace

// Order matters: PanelBuild_Controls writes the ids that FillRing, FillTree and PanelBuild_Order
// use, so it must come first; any negative status ends the build and is returned.
int BuildInstrumentManagerPanel(int parent) {
  const int panel = PanelBuild_NewPanel(parent, kManagerPanel);
  CZ_UI_TRY(panel);
  CZ_UI_TRY(PanelBuild_Controls(panel, kManagerCtrls, static_cast<int>(std::size(kManagerCtrls))));
  CZ_UI_TRY(FillRing(panel, INSTRMAN_RING_DEV, kDeviceItems, static_cast<int>(std::size(kDeviceItems))));
  CZ_UI_TRY(FillRing(panel, INSTRMAN_RING_INT, kInterfaceItems, static_cast<int>(std::size(kInterfaceItems))));
  CZ_UI_TRY(FillTree(panel));
  CZ_UI_TRY(PanelBuild_Order(panel, kManagerFront, static_cast<int>(std::size(kManagerFront))));
  // Passes 1 whatever the parent, unlike the Info and Report builders, which pass 1 only for
  // parent 0.
  CZ_UI_TRY(PanelBuild_Fit(panel, kManagerPanel, 1));
  // Closing the window acts exactly like the close button.
  CZ_UI_TRY(PanelBuild_SetCloseCtrl(panel, INSTRMAN_CMD_EXIT, CloseInstrumentManagerCb));
  // Enter operates CMD_EXIT; the close box, set just above, does the same.
  CZ_UI_TRY(SetPanelAttribute(panel, ATTR_DEFAULT_CTRL, INSTRMAN_CMD_EXIT));
  // Links the tree to CMD_DEL, which the table creates dimmed.
  CZ_UI_TRY(SetCtrlAttribute(panel, INSTRMAN_TREE_INSTR, ATTR_DELETE_KEY_CTRL, INSTRMAN_CMD_DEL));
  return panel;
}
