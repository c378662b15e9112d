// The Multi Segment tab page, built by the table-driven panel rules: 35
// controls in creation order, the ring items, the six table columns, the
// stacking and focus order and the closing size adjustment.
#include "window/panels/main/MultiSegmentPage.h"

#include "window/panels/PanelIds.h"
#include "model/Records.h"
#include "window/editors/MultiSegmentEditor.h"
#include "window/panels/main/Icons.h"
#include "window/panels/main/PanelBuild.h"

// Control ids of TAB_MSEG, -1 before the page is built; each is named by address in the .id of its
// kMultiSegmentCtrls row, and the helpers below use them only after the controls they touch are
// built.
int TAB_MSEG_NUM_DELAY = -1;
int TAB_MSEG_NUM_NEXTSEG = -1;
int TAB_MSEG_CMD_SENTRY_DEL = -1;
int TAB_MSEG_NUM_ARBCLK = -1;
int TAB_MSEG_STR_COMMENT = -1;
int TAB_MSEG_CMD_SENTRY_NEW = -1;
int TAB_MSEG_STR_MSNAME = -1;
int TAB_MSEG_TABLE_SETTINGS = -1;
int TAB_MSEG_CMD_QUERY = -1;
int TAB_MSEG_CMD_TRIG = -1;
int TAB_MSEG_CMD_SET = -1;
int TAB_MSEG_CMD_GENERATE = -1;
int TAB_MSEG_RING_TSRC = -1;
int TAB_MSEG_RING_BB = -1;
int TAB_MSEG_CMD_SENTRY_DOWN = -1;
int TAB_MSEG_RING_ETRGMODE = -1;
int TAB_MSEG_CMD_SENTRY_UP = -1;
int TAB_MSEG_RING_TRGMODE = -1;
int TAB_MSEG_RING_ARBLEV = -1;
int TAB_MSEG_RING_SEQLAST = -1;
int TAB_MSEG_RING_SEQMODE = -1;
int TAB_MSEG_RING_ARBCLK = -1;
int TAB_MSEG_STR_NAME = -1;
int TAB_MSEG_DECORATION_2 = -1;
int TAB_MSEG_TEXTMSG_9 = -1;
int TAB_MSEG_TEXTMSG_8 = -1;
int TAB_MSEG_TEXTMSG_7 = -1;
int TAB_MSEG_TEXTMSG_5 = -1;
int TAB_MSEG_TEXTMSG_10 = -1;
int TAB_MSEG_TEXTMSG_4 = -1;
int TAB_MSEG_TEXTMSG_11 = -1;
int TAB_MSEG_TEXTMSG = -1;
int TAB_MSEG_STR_TXT_6 = -1;
int TAB_MSEG_STR_TXT_5 = -1;

namespace {

// The name field takes no more characters than the record holds bytes of
// a multi-segment waveform's name, so that a refusal names the limit that holds for it.
constexpr int kNameChars = static_cast<int>(decltype(MultiSegmentRecord::name)::kMaxLength);

// 16 x 16 XPM images of the page's own buttons.
const char* const kIconNewSegment =
    "/* XPM */\nstatic const char* xpm[] = {\n\"16 16 3 1\",\n\". c None\",\n\"# c #2060C0\",\n\"o c #80A0E0\",\n"
    "\"................\",\n\"................\",\n\"..oooooooooooo..\",\n\"..o..........o..\",\n"
    "\"..oooooooooooo..\",\n\"................\",\n\".......##.......\",\n\".......##.......\",\n"
    "\"....########....\",\n\"....########....\",\n\".......##.......\",\n\".......##.......\",\n"
    "\"................\",\n\"..oooooooooooo..\",\n\"..oooooooooooo..\",\n\"................\"\n};\n";
// Image of CMD_GENERATE, in the same XPM layout as kIconNewSegment.
const char* const kIconBuild =
    "/* XPM */\nstatic const char* xpm[] = {\n\"16 16 2 1\",\n\". c None\",\n\"# c #20A040\",\n"
    "\"................\",\n\"...##...........\",\n\"...####.........\",\n\"...######.......\",\n"
    "\"...########.....\",\n\"...##########...\",\n\"...###########..\",\n\"...############.\",\n"
    "\"...############.\",\n\"...###########..\",\n\"...##########...\",\n\"...########.....\",\n"
    "\"...######.......\",\n\"...####.........\",\n\"...##...........\",\n\"................\"\n};\n";
// Image of CMD_STOP, in the same XPM layout.
const char* const kIconHalt =
    "/* XPM */\nstatic const char* xpm[] = {\n\"16 16 2 1\",\n\". c None\",\n\"# c #C02020\",\n"
    "\"................\",\n\"................\",\n\"..############..\",\n\"..############..\",\n"
    "\"..############..\",\n\"..############..\",\n\"..############..\",\n\"..############..\",\n"
    "\"..############..\",\n\"..############..\",\n\"..############..\",\n\"..############..\",\n"
    "\"..############..\",\n\"..############..\",\n\"................\",\n\"................\"\n};\n";

// Page definition with no panel callback, so only the controls' own callbacks react to the user,
// and no title bar, since PANEL_MAIN shows this panel as one of its tab pages.
const PanelDef kMultiSegmentPanel = {
    "TAB_MSEG", "", 15, 203, 607, 795, nullptr,
    {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_SCROLL_BAR_COLOR, 0xECE9D8), AttrI(ATTR_TITLEBAR_VISIBLE, 0)},
    {}};

// Input fields: hot, labels Arial 0x606060, text Arial 0x303030 on 0xF7F7F7.
constexpr const UiAttr* kFieldLook = kHotFieldLook;
// Rings use the integer data type, matching the integer item values 1, 2, ... that FillRings
// assigns.
constexpr UiAttr kRingLook[] = {
    AttrI(ATTR_CTRL_MODE, VAL_HOT),    AttrI(ATTR_DATA_TYPE, VAL_INTEGER), AttrS(ATTR_LABEL_FONT, "Arial"),
    AttrI(ATTR_LABEL_COLOR, 0x606060), AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT),
    AttrS(ATTR_TEXT_FONT, "Arial"),    AttrI(ATTR_TEXT_COLOR, 0x303030),
    AttrI(ATTR_FRAME_COLOR, 0xC0C0C0), UiAttr{}};
// Look of the picture buttons: hot, default value 0, transparent label background.
constexpr UiAttr kPictureLook[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DFLT_VALUE, 0),
                                   AttrI(ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT), UiAttr{}};
// Look shared by the command buttons Query Seg., Trigger and Apply.
constexpr UiAttr kCommandLook[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrS(ATTR_LABEL_FONT, "Arial"),
                                   AttrI(ATTR_LABEL_COLOR, 0x303030), AttrI(ATTR_BACKCOLOR, 0xB9B7D7),
                                   UiAttr{}};
// Captions and units beside the settings controls.
constexpr UiAttr kCaptionLook[] = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_TEXT_FONT, "Arial"),
                                   AttrI(ATTR_TEXT_COLOR, 0x606060), AttrI(ATTR_TEXT_BGCOLOR, VAL_TRANSPARENT),
                                   AttrI(ATTR_SIZE_TO_TEXT, 1), UiAttr{}};
// The two grey group boxes behind the settings groups.
constexpr UiAttr kGroupLook[] = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_DFLT_VALUE, ""),
                                 AttrI(ATTR_TEXT_BGCOLOR, 0xC0C0C0), AttrI(ATTR_SIZE_TO_TEXT, 0), UiAttr{}};

// Expands to a CtrlDef row for a caption: an indicator text message in kCaptionLook whose text is
// its default value; it is undefined after the table so the name does not reach later code.
#define MSW_CAPTION(ID, NAME, TEXT, TOP, LEFT, H, W)                                                     \
  {.id = &ID, .constName = NAME, .kind = CTRL_TEXT_MSG, .label = "", .top = TOP, .left = LEFT,          \
   .callback = nullptr, .look = kCaptionLook, .attrs = {AttrS(ATTR_DFLT_VALUE, TEXT)}, .height = H, .width = W}

// Rows in creation order; TABLE_SETTINGS must stay at row kTableRow because the build splits the
// array there to add its columns. NUM_ARBCLK and CMD_STOP start dimmed, and the numeric ranges are
// Delay 0 to 65535 samples, Next Segment 0 to 2048 and clock 0.001 to 300 with 6 digits.
const CtrlDef kMultiSegmentCtrls[] = {
    {.id = &TAB_MSEG_NUM_DELAY, .constName = "NUM_DELAY", .kind = CTRL_NUMERIC, .label = "Delay [samples]",
     .top = 466, .left = 661, .callback = MultiSegmentSettingsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_DOUBLE), AttrD(ATTR_MIN_VALUE, 0.0), AttrD(ATTR_MAX_VALUE, 65535.0),
               AttrD(ATTR_INCR_VALUE, 1.0), AttrD(ATTR_DFLT_VALUE, 0.0)},
     .width = 100, .labelTop = 469, .labelLeft = 564},
    {.id = &TAB_MSEG_NUM_NEXTSEG, .constName = "NUM_NEXTSEG", .kind = CTRL_NUMERIC, .label = "Next Segment",
     .top = 436, .left = 661, .callback = MultiSegmentSettingsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_INTEGER), AttrI(ATTR_MIN_VALUE, 0), AttrI(ATTR_MAX_VALUE, 2048),
               AttrI(ATTR_INCR_VALUE, 1), AttrI(ATTR_PRECISION, 0), AttrI(ATTR_DFLT_VALUE, 0)},
     .width = 100, .labelTop = 440, .labelLeft = 564},
    {.id = &TAB_MSEG_CMD_SENTRY_DEL, .constName = "CMD_SENTRY_DEL", .kind = CTRL_PICTURE_BUTTON, .label = "",
     .top = 119, .left = 57, .callback = DeleteMultiSegmentEntryCb, .look = kPictureLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Remove selected entry from MSW editor")}, .height = 26, .width = 35,
     .icon = kIconDelete},
    {.id = &TAB_MSEG_NUM_ARBCLK, .constName = "NUM_ARBCLK", .kind = CTRL_NUMERIC, .label = "",
     .top = 215, .left = 661, .callback = MultiSegmentSettingsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_DIMMED, 1), AttrI(ATTR_DATA_TYPE, VAL_DOUBLE), AttrD(ATTR_MIN_VALUE, 0.001),
               AttrD(ATTR_MAX_VALUE, 300.0), AttrD(ATTR_INCR_VALUE, 1.0), AttrI(ATTR_PRECISION, 6),
               AttrD(ATTR_DFLT_VALUE, 100.0), AttrS(ATTR_ENTRY_NAME, "ARB Clock")},
     .width = 101},
    {.id = &TAB_MSEG_STR_COMMENT, .constName = "STR_COMMENT", .kind = CTRL_TEXT_BOX, .label = "Comment",
     .top = 40, .left = 112, .callback = MultiSegmentSettingsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_MAX_ENTRY_LENGTH, 1023), AttrI(ATTR_LABEL_POINT_SIZE, 10), AttrI(ATTR_TEXT_POINT_SIZE, 10),
               AttrI(ATTR_SCROLL_BARS, 2), AttrS(ATTR_TOOLTIP_TEXT, "Optional MSW comment (added to waveform)")},
     .height = 47, .width = 600, .labelTop = 43, .labelLeft = 57},
    {.id = &TAB_MSEG_CMD_SENTRY_NEW, .constName = "CMD_SENTRY_NEW", .kind = CTRL_PICTURE_BUTTON, .label = "",
     .top = 119, .left = 16, .callback = NewMultiSegmentEntryCb, .look = kPictureLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Create new entry in MSW editor")}, .height = 26, .width = 35,
     .icon = kIconNewSegment},
    {.id = &TAB_MSEG_STR_MSNAME, .constName = "STR_MSNAME", .kind = CTRL_STRING, .label = "Target Name",
     .top = 122, .left = 188, .callback = MultiSegmentSettingsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_MAX_ENTRY_LENGTH, kPathEntryLength), AttrI(ATTR_TEXT_POINT_SIZE, 12), AttrS(ATTR_DFLT_VALUE, ""),
               AttrS(ATTR_TOOLTIP_TEXT, "Name of MSW files on instrument")},
     .width = 329, .labelTop = 106, .labelLeft = 192},
    {.id = &TAB_MSEG_TABLE_SETTINGS, .constName = "TABLE_SETTINGS", .kind = CTRL_TABLE, .label = "",
     .top = 154, .left = 9, .callback = MultiSegmentTableCb, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrS(ATTR_LABEL_FONT, "Arial"), AttrI(ATTR_LABEL_COLOR, 0x606060),
               AttrI(ATTR_ROW_LABELS_VISIBLE, 0)},
     .height = 434, .width = 542},
    {.id = &TAB_MSEG_CMD_QUERY, .constName = "CMD_QUERY", .kind = CTRL_COMMAND_BUTTON, .label = "Query Seg.",
     .top = 552, .left = 661, .callback = MultiSegmentQueryCb, .look = kCommandLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Query the current segment number")}, .height = 23, .width = 100},
    {.id = &TAB_MSEG_CMD_TRIG, .constName = "CMD_TRIG", .kind = CTRL_COMMAND_BUTTON, .label = "Trigger",
     .top = 526, .left = 661, .callback = MultiSegmentTriggerCb, .look = kCommandLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Execute internal trigger via SCPI command")}, .height = 23, .width = 100},
    {.id = &TAB_MSEG_CMD_SET, .constName = "CMD_SET", .kind = CTRL_COMMAND_BUTTON, .label = "Apply",
     .top = 500, .left = 661, .callback = MultiSegmentApplyCb, .look = kCommandLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Apply all MSW settings")}, .height = 23, .width = 100},
    // Stop has no callback: the build drains the event queue for its commit,
    // so the button raises one.
    {.id = &TAB_MSEG_CMD_STOP, .constName = "CMD_STOP", .kind = CTRL_PICTURE_BUTTON, .label = "",
     .top = 108, .left = 591, .callback = nullptr, .look = kPictureLook,
     .attrs = {AttrI(ATTR_DIMMED, 1), AttrS(ATTR_TOOLTIP_TEXT, "Stop MSW build process")}, .height = 36,
     .width = 36, .icon = kIconHalt},
    {.id = &TAB_MSEG_CMD_GENERATE, .constName = "CMD_GENERATE", .kind = CTRL_PICTURE_BUTTON, .label = "",
     .top = 108, .left = 536, .callback = MultiSegmentGenerateCb, .look = kPictureLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Start MSW build process")}, .height = 36, .width = 36,
     .icon = kIconBuild},
    {.id = &TAB_MSEG_RING_TSRC, .constName = "RING_TSRC", .kind = CTRL_RING, .label = "", .top = 407,
     .left = 661, .callback = MultiSegmentSettingsCb, .look = kRingLook, .attrs = {}, .width = 100},
    {.id = &TAB_MSEG_RING_BB, .constName = "RING_BB", .kind = CTRL_RING, .label = "BB Path", .top = 271,
     .left = 661, .callback = MultiSegmentSettingsCb, .look = kRingLook, .attrs = {}, .width = 101,
     .labelTop = 273, .labelLeft = 576},
    {.id = &TAB_MSEG_CMD_SENTRY_DOWN, .constName = "CMD_SENTRY_DOWN", .kind = CTRL_PICTURE_BUTTON, .label = "",
     .top = 119, .left = 140, .callback = MoveMultiSegmentEntryDownCb, .look = kPictureLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Move selected entry down")}, .height = 26, .width = 35,
     .icon = kIconDown},
    {.id = &TAB_MSEG_RING_ETRGMODE, .constName = "RING_ETRGMODE", .kind = CTRL_RING, .label = "", .top = 380,
     .left = 661, .callback = MultiSegmentSettingsCb, .look = kRingLook, .attrs = {}, .width = 100},
    {.id = &TAB_MSEG_CMD_SENTRY_UP, .constName = "CMD_SENTRY_UP", .kind = CTRL_PICTURE_BUTTON, .label = "",
     .top = 119, .left = 100, .callback = MoveMultiSegmentEntryUpCb, .look = kPictureLook,
     .attrs = {AttrS(ATTR_TOOLTIP_TEXT, "Move selected entry up")}, .height = 26, .width = 35, .icon = kIconUp},
    {.id = &TAB_MSEG_RING_TRGMODE, .constName = "RING_TRGMODE", .kind = CTRL_RING, .label = "", .top = 353,
     .left = 661, .callback = MultiSegmentSettingsCb, .look = kRingLook, .attrs = {}, .width = 100},
    {.id = &TAB_MSEG_RING_ARBLEV, .constName = "RING_ARBLEV", .kind = CTRL_RING, .label = "", .top = 245,
     .left = 661, .callback = MultiSegmentSettingsCb, .look = kRingLook, .attrs = {}, .width = 101},
    {.id = &TAB_MSEG_RING_SEQLAST, .constName = "RING_SEQLAST", .kind = CTRL_RING, .label = "", .top = 297,
     .left = 661, .callback = MultiSegmentSettingsCb, .look = kRingLook, .attrs = {}, .width = 101},
    {.id = &TAB_MSEG_RING_SEQMODE, .constName = "RING_SEQMODE", .kind = CTRL_RING, .label = "", .top = 164,
     .left = 661, .callback = MultiSegmentModeCb, .look = kRingLook, .attrs = {}, .width = 101},
    {.id = &TAB_MSEG_RING_ARBCLK, .constName = "RING_ARBCLK", .kind = CTRL_RING, .label = "", .top = 190,
     .left = 661, .callback = MultiSegmentSettingsCb, .look = kRingLook, .attrs = {}, .width = 101},
    {.id = &TAB_MSEG_STR_NAME, .constName = "STR_NAME", .kind = CTRL_STRING, .label = "Name", .top = 16,
     .left = 112, .callback = MultiSegmentSettingsCb, .look = kFieldLook,
     .attrs = {AttrI(ATTR_MAX_ENTRY_LENGTH, kNameChars), AttrI(ATTR_LABEL_POINT_SIZE, 14), AttrI(ATTR_TEXT_POINT_SIZE, 14),
               AttrS(ATTR_DFLT_VALUE, ""), AttrS(ATTR_TOOLTIP_TEXT, "Unique MSW name")},
     .width = 600, .labelTop = 19, .labelLeft = 69},
    {.id = &TAB_MSEG_DECORATION_2, .constName = "DECORATION_2", .kind = CTRL_DECORATION, .label = "", .top = 8,
     .left = 9, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_FRAME_COLOR, 0xE0E0E0)}, .height = 89, .width = 772},
    MSW_CAPTION(TAB_MSEG_TEXTMSG_9, "TEXTMSG_9", "Trigger Source", 410, 564, 16, 86),
    MSW_CAPTION(TAB_MSEG_TEXTMSG_8, "TEXTMSG_8", "Ext. Trigger\nMode", 376, 564, 30, 66),
    MSW_CAPTION(TAB_MSEG_TEXTMSG_7, "TEXTMSG_7", "Trigger Mode", 355, 564, 16, 78),
    MSW_CAPTION(TAB_MSEG_TEXTMSG_5, "TEXTMSG_5", "Level", 246, 576, 16, 33),
    MSW_CAPTION(TAB_MSEG_TEXTMSG_10, "TEXTMSG_10", "Mode", 166, 576, 16, 34),
    MSW_CAPTION(TAB_MSEG_TEXTMSG_4, "TEXTMSG_4", "Clock Rate", 191, 576, 16, 61),
    MSW_CAPTION(TAB_MSEG_TEXTMSG_11, "TEXTMSG_11", "Last Seg.", 299, 576, 16, 54),
    MSW_CAPTION(TAB_MSEG_TEXTMSG, "TEXTMSG", "MHz", 217, 576, 16, 26),
    {.id = &TAB_MSEG_STR_TXT_6, .constName = "STR_TXT_6", .kind = CTRL_TEXT_MSG, .label = "", .top = 338,
     .left = 557, .callback = nullptr, .look = kGroupLook, .attrs = {}, .height = 250, .width = 220},
    {.id = &TAB_MSEG_STR_TXT_5, .constName = "STR_TXT_5", .kind = CTRL_TEXT_MSG, .label = "", .top = 156,
     .left = 557, .callback = nullptr, .look = kGroupLook, .attrs = {}, .height = 170, .width = 220},
};
#undef MSW_CAPTION
// Index of TABLE_SETTINGS: rows 0 to 7 are built first, then its columns, then rows 8 to 34.
constexpr int kTableRow = 7;  // TABLE_SETTINGS: its columns follow right after it
// Row count derived from the array itself, so adding or removing a row changes it.
constexpr int kCtrlCount = static_cast<int>(sizeof kMultiSegmentCtrls / sizeof kMultiSegmentCtrls[0]);
// Ties the row count to the literal 35 passed to PanelBuild_Order and to the 35 entries of kFront:
// changing the rows without updating those stops compilation here.
static_assert(kCtrlCount == 35, "the page has 35 controls");

// Ring items with values from 1 in this order; the ring's start item.
struct RingDef {
  // Ring control to fill.
  int* id;
  // Up to five labels; unused slots are null pointers by aggregate initialisation, and the fill
  // loop stops at the first one.
  const char* items[5];
  // Zero-based index of the item selected when the page is built.
  int startIndex;
};
// Eight rings. Example: RING_TRGMODE gets Auto = 1 through Armed Retr. = 5 and start index 1, so
// it shows Single and its default value is 2.
const RingDef kRings[] = {
    {&TAB_MSEG_RING_TSRC, {"Internal", "Ext 1", "Ext 2", "Path 2"}, 0},
    {&TAB_MSEG_RING_BB, {"Path A", "Path B"}, 0},
    {&TAB_MSEG_RING_ETRGMODE, {"Same", "Next", "Seamless"}, 0},
    {&TAB_MSEG_RING_TRGMODE, {"Auto", "Single", "Retrigger", "Armed Auto", "Armed Retr."}, 1},
    {&TAB_MSEG_RING_ARBLEV, {"Unchanged", "Equal RMS"}, 0},
    {&TAB_MSEG_RING_SEQLAST, {"Back 1st", "Endless", "Blank"}, 0},
    {&TAB_MSEG_RING_SEQMODE, {"Regular", "Sequencer"}, 0},
    {&TAB_MSEG_RING_ARBCLK, {"Unchanged", "Highest", "User"}, 0},
};

// Columns of TABLE_SETTINGS. Labels keep their trailing blanks.
struct ColumnDef {
  // Header text, shown as given including the trailing blanks.
  const char* label;
  int width;
  // VAL_HOT columns take edits, VAL_INDICATOR columns only display.
  int mode;
  int textColor;
  int maxLength;  // -1: none
};
// Bound by MSW_COLUMNS, so more initialisers than columns fail to compile. Only Rep limits entry
// length, to 255; No, Rep and Sequence are editable, while Samples, Tstart and Tstop only display.
const ColumnDef kColumns[MSW_COLUMNS] = {
    {"No  ", 30, VAL_HOT, 0x303030, -1},        {"Rep  ", 80, VAL_HOT, 0x000000, 255},
    {"Sequence   ", 190, VAL_HOT, 0x303030, -1}, {"Samples   ", 80, VAL_INDICATOR, 0x303030, -1},
    {"Tstart  ", 70, VAL_INDICATOR, 0x000000, -1}, {"Tstop  ", 70, VAL_INDICATOR, 0x000000, -1},
};

// Adds each ring's items with values counting up from 1, selects startIndex and sets the default
// to that item's value; returns 0 or the first negative status.
int FillRings(int panel) {
  for (const RingDef& ring : kRings) {
    // RING_BB has only two labels, so k stops at 2 and its items get the values 1 and 2.
    for (int k = 0; k < 5 && ring.items[k] != nullptr; ++k)
      CZ_UI_TRY(InsertListItem(panel, *ring.id, -1, ring.items[k], k + 1));
    // The control index is zero-based and the item values are one-based, hence the +1 on the
    // default value.
    CZ_UI_TRY(SetCtrlAttribute(panel, *ring.id, ATTR_CTRL_INDEX, ring.startIndex));
    CZ_UI_TRY(SetCtrlAttribute(panel, *ring.id, ATTR_DFLT_VALUE, ring.startIndex + 1));
  }
  return 0;
}

// Appends MSW_COLUMNS string columns to TABLE_SETTINGS one at a time and styles each; returns 0 or
// the first negative status.
int AddTableColumns(int panel) {
  const int table = TAB_MSEG_TABLE_SETTINGS;
  for (int c = 0; c < MSW_COLUMNS; ++c) {
    const ColumnDef& col = kColumns[c];
    // Each insertion at -1 appends, so after c earlier columns the new one is number c + 1; for
    // example c = 0 gives column 1, No.
    const int column = c + 1;
    CZ_UI_TRY(InsertTableColumns(panel, table, -1, 1, VAL_CELL_STRING));
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_LABEL_TEXT, col.label));
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_HEADER_FONT, "Arial"));
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_COLUMN_WIDTH, col.width));
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_CELL_MODE, col.mode));
    // Background, font and point size are the same for every column; only width, mode, text colour
    // and length limit vary by kColumns row.
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_TEXT_BGCOLOR, 0xD8D0C8));
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_TEXT_FONT, "Arial Narrow"));
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_TEXT_POINT_SIZE, 13));
    CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_TEXT_COLOR, col.textColor));
    if (col.maxLength >= 0)
      CZ_UI_TRY(SetTableColumnAttribute(panel, table, column, ATTR_MAX_ENTRY_LENGTH, col.maxLength));
  }
  return 0;
}

// The header frame DECORATION_2 lies behind the Name and Comment fields it
// frames, with the two group boxes: a filled frame in front of them would
// hide the fields while they still take clicks and typing.
const int* const kFront[] = {
    &TAB_MSEG_RING_SEQLAST,  &TAB_MSEG_TEXTMSG_11,     &TAB_MSEG_RING_SEQMODE,   &TAB_MSEG_TEXTMSG_10,
    &TAB_MSEG_CMD_QUERY,     &TAB_MSEG_CMD_SENTRY_DEL, &TAB_MSEG_CMD_SENTRY_DOWN,
    &TAB_MSEG_CMD_STOP,      &TAB_MSEG_NUM_DELAY,      &TAB_MSEG_CMD_SENTRY_NEW, &TAB_MSEG_CMD_SENTRY_UP,
    &TAB_MSEG_TABLE_SETTINGS, &TAB_MSEG_RING_BB,       &TAB_MSEG_CMD_TRIG,       &TAB_MSEG_NUM_NEXTSEG,
    &TAB_MSEG_CMD_SET,       &TAB_MSEG_RING_TSRC,      &TAB_MSEG_TEXTMSG_9,      &TAB_MSEG_RING_ETRGMODE,
    &TAB_MSEG_TEXTMSG_8,     &TAB_MSEG_RING_TRGMODE,   &TAB_MSEG_TEXTMSG_7,      &TAB_MSEG_STR_COMMENT,
    &TAB_MSEG_STR_MSNAME,    &TAB_MSEG_RING_ARBLEV,    &TAB_MSEG_TEXTMSG_5,      &TAB_MSEG_RING_ARBCLK,
    &TAB_MSEG_TEXTMSG_4,     &TAB_MSEG_TEXTMSG,        &TAB_MSEG_NUM_ARBCLK,     &TAB_MSEG_CMD_GENERATE,
    &TAB_MSEG_STR_NAME,      &TAB_MSEG_DECORATION_2,   &TAB_MSEG_STR_TXT_5,      &TAB_MSEG_STR_TXT_6};

}  // namespace

// Creates the page under parent and returns its handle or the first negative status. The table's
// columns are added right after the table row and before the remaining controls, and the rings are
// filled only once every control exists; stacking order, the Delete key link and the fit follow.
int BuildMultiSegmentPanel(int parent) {
  const int panel = PanelBuild_NewPanel(parent, kMultiSegmentPanel);
  CZ_UI_TRY(panel);
  // Rows 0 to 7, ending with TABLE_SETTINGS.
  CZ_UI_TRY(PanelBuild_Controls(panel, kMultiSegmentCtrls, kTableRow + 1));
  CZ_UI_TRY(AddTableColumns(panel));
  // Rows 8 to 34: 35 - 7 - 1 = 27 controls.
  CZ_UI_TRY(PanelBuild_Controls(panel, kMultiSegmentCtrls + kTableRow + 1, kCtrlCount - kTableRow - 1));
  // Needs every ring to exist, so it follows both control batches.
  CZ_UI_TRY(FillRings(panel));
  // 35 is the length of kFront and the row count that kCtrlCount is asserted to have.
  CZ_UI_TRY(PanelBuild_Order(panel, kFront, 35));
  // Links the table's Delete key to CMD_SENTRY_DEL, whose callback is DeleteMultiSegmentEntryCb.
  CZ_UI_TRY(SetCtrlAttribute(panel, TAB_MSEG_TABLE_SETTINGS, ATTR_DELETE_KEY_CTRL, TAB_MSEG_CMD_SENTRY_DEL));
  CZ_UI_TRY(PanelBuild_Fit(panel, kMultiSegmentPanel, 0));
  return panel;
}
