// The Pulse Editor, Log and Plugin Info pages of the main window's tab
// control. The pages hold no logic: the pulse editor, the log sink and the
// plug-in info display write them.
#include "window/panels/PanelIds.h"
#include "window/panels/ShellHost.h"
#include "window/panels/main/Icons.h"
#include "window/panels/main/MainPanel.h"
#include "window/panels/main/PanelBuild.h"

namespace {

// All three pages: design place 15,203; 607 x 795.
constexpr int kPageTop = 15, kPageLeft = 203, kPageHeight = 607, kPageWidth = 795;

// Pulse Editor page panel: name "TAB_PEDIT", no title, the shared page place and size, grey
// background and no title bar. It is the same as the Log page's definition except for its name.
const PanelDef kPulseEditorPanel = {
    "TAB_PEDIT", "", kPageTop, kPageLeft, kPageHeight, kPageWidth, nullptr,
    {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_SCROLL_BAR_COLOR, 0xECE9D8), AttrI(ATTR_TITLEBAR_VISIBLE, 0)},
    {}};
// Log page panel: the Pulse Editor definition with the name "TAB_LOG"; it has the same colours,
// place and hidden title bar.
const PanelDef kLogPanel = {
    "TAB_LOG", "", kPageTop, kPageLeft, kPageHeight, kPageWidth, nullptr,
    {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_SCROLL_BAR_COLOR, 0xECE9D8), AttrI(ATTR_TITLEBAR_VISIBLE, 0)},
    {}};
// Plugin Info page panel: it differs from the other two pages only in its name and in its scroll
// bar colour, 0xE0DFE3 in place of 0xECE9D8.
const PanelDef kPluginInfoPanel = {
    "TAB_INFO", "", kPageTop, kPageLeft, kPageHeight, kPageWidth, nullptr,
    {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_SCROLL_BAR_COLOR, 0xE0DFE3), AttrI(ATTR_TITLEBAR_VISIBLE, 0)},
    {}};

// ---- Pulse Editor page. PulseEditCb of the pulse editor reads the name
// and comment back; ShowPulseInEditor writes every control.
const CtrlDef kPulseEditorCtrls[] = {
    {.id = &TAB_PEDIT_STR_COMMENT, .constName = "STR_COMMENT", .kind = CTRL_TEXT_BOX, .label = "Comment",
     .top = 31, .left = 117, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_SCROLL_BAR_COLOR, 0xC0C0C0),
               AttrI(ATTR_FRAME_COLOR, 0xECE9D8), AttrS(ATTR_LABEL_FONT, "Arial"),
               AttrI(ATTR_LABEL_POINT_SIZE, 14), AttrI(ATTR_LABEL_COLOR, 0x606060),
               AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT), AttrS(ATTR_TEXT_FONT, "Arial"),
               AttrI(ATTR_TEXT_POINT_SIZE, 10), AttrI(ATTR_TEXT_COLOR, 0x303030),
               AttrI(ATTR_TEXT_BGCOLOR, 0xF7F7F7), AttrI(ATTR_MAX_ENTRY_LENGTH, 1023)},
     .height = 47, .width = 600, .labelTop = 34, .labelLeft = 48},
    {.id = &TAB_PEDIT_STR_NAME, .constName = "STR_NAME", .kind = CTRL_STRING, .label = "Name",
     .top = 9, .left = 117, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_FRAME_COLOR, 0xECE9D8),
               AttrS(ATTR_LABEL_FONT, "Arial"), AttrI(ATTR_LABEL_POINT_SIZE, 14),
               AttrI(ATTR_LABEL_COLOR, 0x606060), AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT),
               AttrS(ATTR_TEXT_FONT, "Arial"), AttrI(ATTR_TEXT_POINT_SIZE, 14),
               AttrI(ATTR_TEXT_COLOR, 0x303030), AttrI(ATTR_TEXT_BGCOLOR, 0xF7F7F7),
               AttrI(ATTR_MAX_ENTRY_LENGTH, 255)},
     .width = 600, .labelTop = 12, .labelLeft = 74},
    {.id = &TAB_PEDIT_STR_PMSG, .constName = "STR_PMSG", .kind = CTRL_TEXT_MSG, .label = "",
     .top = 82, .left = 1, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_TEXT_FONT, "Arial"),
               AttrI(ATTR_TEXT_POINT_SIZE, 13), AttrI(ATTR_TEXT_BOLD, 1), AttrI(ATTR_TEXT_COLOR, 0xFF0000),
               AttrI(ATTR_TEXT_BGCOLOR, 0xC0C0C0), AttrI(ATTR_SIZE_TO_TEXT, 0)},
     .height = 18, .width = 792},
    {.id = &TAB_PEDIT_STR_TXT_6, .constName = "STR_TXT_6", .kind = CTRL_TEXT_MSG, .label = "",
     .top = 2, .left = 2, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_TEXT_FONT, "Courier New"),
               AttrI(ATTR_TEXT_POINT_SIZE, 13), AttrI(ATTR_TEXT_BOLD, 1), AttrI(ATTR_TEXT_COLOR, 0x202020),
               AttrI(ATTR_TEXT_BGCOLOR, 0xE0E0E0), AttrI(ATTR_SIZE_TO_TEXT, 0)},
     .height = 80, .width = 791},
    {.id = &TAB_PEDIT_RING_USEDPULSE, .constName = "RING_USEDPULSE", .kind = CTRL_RING, .label = "",
     .top = 83, .left = 572, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_NORMAL), AttrI(ATTR_DATA_TYPE, VAL_INTEGER),
               AttrI(ATTR_FRAME_COLOR, 0xB0B0B0), AttrS(ATTR_TEXT_FONT, "NIDialog"),
               AttrI(ATTR_TEXT_POINT_SIZE, 13), AttrI(ATTR_TEXT_BOLD, 1)},
     .height = 16, .width = 19},
};
// Stacking list, front-most first as in the Transfer page's list. The ring (top 83, 16 high) lies
// over the message band STR_PMSG (top 82, 18 high, 792 wide), so the ring must come first.
// STR_TXT_6 spans 2..82 behind the name (top 9) and the comment (31..78), so it comes last.
const int* const kPulseEditorFront[] = {&TAB_PEDIT_RING_USEDPULSE, &TAB_PEDIT_STR_PMSG, &TAB_PEDIT_STR_COMMENT,
                                        &TAB_PEDIT_STR_NAME, &TAB_PEDIT_STR_TXT_6};

// ---- Log page. Lines are appended only by the log sink.
const CtrlDef kLogCtrls[] = {
    {.id = &TAB_LOG_CMD_CLR, .constName = "CMD_CLR", .kind = CTRL_PICTURE_BUTTON, .label = "",
     .top = 3, .left = 3, .callback = ClearLogCb, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DFLT_VALUE, 0), AttrI(ATTR_LABEL_BGCOLOR, 0xE0E0E0)},
     .height = 26, .width = 35, .icon = kIconClear},
    {.id = &TAB_LOG_TEX_LOG, .constName = "TEX_LOG", .kind = CTRL_TEXT_BOX, .label = "",
     .top = 30, .left = 0, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrI(ATTR_SCROLL_BAR_COLOR, 0xD4D0C8),
               AttrI(ATTR_FRAME_COLOR, 0xD4D0C8), AttrS(ATTR_TEXT_FONT, "Courier New"),
               AttrI(ATTR_TEXT_POINT_SIZE, 13), AttrI(ATTR_TEXT_COLOR, 0x303030),
               AttrI(ATTR_TEXT_BGCOLOR, 0xE0E0E0), AttrI(ATTR_MAX_ENTRY_LENGTH, 256)},
     .height = 578, .width = 795},
    {.id = &TAB_LOG_TEXTMSG, .constName = "TEXTMSG", .kind = CTRL_TEXT_MSG, .label = "",
     .top = 6, .left = 547, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_DFLT_VALUE, "Use CTRL-C to Copy From Window"),
               AttrS(ATTR_TEXT_FONT, "Arial"), AttrI(ATTR_TEXT_POINT_SIZE, 13), AttrI(ATTR_TEXT_BOLD, 1),
               AttrI(ATTR_TEXT_COLOR, 0x606060), AttrI(ATTR_TEXT_BGCOLOR, 0xE0E0E0),
               AttrI(ATTR_SIZE_TO_TEXT, 1)},
     .height = 18, .width = 222},
};
// None of the three log controls overlap: the button covers 3..29, the hint 6..24 at left 547, and
// the text box starts at 30. Their order only fixes the stacking the builder gets.
const int* const kLogFront[] = {&TAB_LOG_TEXTMSG, &TAB_LOG_CMD_CLR, &TAB_LOG_TEX_LOG};

// ---- Plugin Info page: four indicators written by ShowPluginInfo.
constexpr UiAttr kInfoLook[] = {
    AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_LABEL_FONT, "NIDialog"), AttrI(ATTR_LABEL_BOLD, 1),
    AttrI(ATTR_LABEL_COLOR, 0x606060), AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT),
    AttrI(ATTR_TEXT_COLOR, 0x303030), AttrI(ATTR_TEXT_BGCOLOR, 0xC0C0C0), AttrI(ATTR_FRAME_COLOR, 0xE0DFE3),
    UiAttr{}};
// All four indicators take kInfoLook and add only a font, a size and an entry limit: 255 for the
// strings, 4096 for the comment box. Each label sits a few pixels below its control's top, left of
// column 112. For example, Author at top 187 has its label at 190.
const CtrlDef kPluginInfoCtrls[] = {
    {.id = &TAB_INFO_STR_AUTHOR, .constName = "STR_AUTHOR", .kind = CTRL_STRING, .label = "Author",
     .top = 187, .left = 112, .callback = nullptr, .look = kInfoLook,
     .attrs = {AttrS(ATTR_TEXT_FONT, "Arial"), AttrI(ATTR_TEXT_POINT_SIZE, 12), AttrI(ATTR_MAX_ENTRY_LENGTH, 255)},
     .width = 576, .labelTop = 190, .labelLeft = 63},
    {.id = &TAB_INFO_STR_VERSION, .constName = "STR_VERSION", .kind = CTRL_STRING, .label = "Version",
     .top = 125, .left = 112, .callback = nullptr, .look = kInfoLook,
     .attrs = {AttrS(ATTR_TEXT_FONT, "Arial"), AttrI(ATTR_TEXT_POINT_SIZE, 12), AttrI(ATTR_MAX_ENTRY_LENGTH, 255)},
     .width = 576, .labelTop = 128, .labelLeft = 61},
    {.id = &TAB_INFO_STR_NAME, .constName = "STR_NAME", .kind = CTRL_STRING, .label = "Name",
     .top = 55, .left = 112, .callback = nullptr, .look = kInfoLook,
     .attrs = {AttrI(ATTR_LABEL_POINT_SIZE, 14), AttrS(ATTR_TEXT_FONT, "Arial"), AttrI(ATTR_TEXT_POINT_SIZE, 14),
               AttrI(ATTR_MAX_ENTRY_LENGTH, 255)},
     .width = 576, .labelTop = 58, .labelLeft = 62},
    {.id = &TAB_INFO_TXT_COMMENT, .constName = "TXT_COMMENT", .kind = CTRL_TEXT_BOX, .label = "Comment",
     .top = 287, .left = 112, .callback = nullptr, .look = kInfoLook,
     .attrs = {AttrI(ATTR_SCROLL_BAR_COLOR, 0xA0A0A0), AttrS(ATTR_TEXT_FONT, "Courier New"),
               AttrI(ATTR_TEXT_POINT_SIZE, 12), AttrI(ATTR_MAX_ENTRY_LENGTH, 4096)},
     .height = 241, .width = 576, .labelTop = 289, .labelLeft = 51},
};
// The four fields stack without overlap at tops 55, 125, 187 and 287, so this list mainly sets the
// order the builder receives.
const int* const kPluginInfoFront[] = {&TAB_INFO_TXT_COMMENT, &TAB_INFO_STR_AUTHOR, &TAB_INFO_STR_VERSION,
                                       &TAB_INFO_STR_NAME};

}  // namespace

// Returns whatever PanelBuild_Table returns for this page. The panel comes from kPulseEditorPanel,
// the controls from kPulseEditorCtrls and their stacking from kPulseEditorFront. The last argument
// is 0, as for the other two pages.
int BuildPulseEditorPanel(int parent) {
  return PanelBuild_Table(parent, kPulseEditorPanel, kPulseEditorCtrls, kPulseEditorFront, 0);
}

// Builds the Log page from kLogPanel, kLogCtrls and kLogFront. The only callback wired here is
// ClearLogCb on the clear button.
int BuildLogPanel(int parent) { return PanelBuild_Table(parent, kLogPanel, kLogCtrls, kLogFront, 0); }

// Builds the Plugin Info page from its three tables. None of its controls has a callback, since
// all four are indicators through kInfoLook.
int BuildPluginInfoPanel(int parent) {
  return PanelBuild_Table(parent, kPluginInfoPanel, kPluginInfoCtrls, kPluginInfoFront, 0);
}
