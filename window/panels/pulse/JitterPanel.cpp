// The pulse editor's jitter page P_JIT: four jitter blocks stacked in the
// left column and one detail area for the selected block on the right
// (value table, Min/Max/Step/Count, clear, import, rescale, statistics and
// a preview graph).
#include "window/panels/pulse/JitterPanel.h"

#include <climits>
#include <iterator>

#include "window/panels/PulsePanelIds.h"
#include "window/editors/JitterPage.h"
#include "window/editors/PulseEditor.h"
#include "window/panels/main/Icons.h"
#include "window/panels/main/PanelBuild.h"
#include "window/panels/pulse/PulsePanels.h"

// Builds the pulse editor's jitter page from a constant control table plus the few steps a table
// cannot express. BuildJitterPanel creates the panel and then all controls in kJitterCtrls order,
// which writes the P_JIT_ id globals (-1 until then). It fills each block's target and
// distribution rings from two shared item tables and selects their defaults, gives the value table
// its two columns and first row, and sets the preview graph's axis modes. Finally it restacks the
// controls through kJitterFront and fits the panel. The CZ_ macros place the four blocks from
// kBlockTop, and the named callbacks carry the page's behaviour.
int P_JIT_RING_JITTER1_MODE = -1;
int P_JIT_RING_JITTER1_DTYPE = -1;
int P_JIT_TABLE_JITVAL = -1;
int P_JIT_NUM_JITTER_MIN = -1;
int P_JIT_NUM_JITTER_MAX = -1;
int P_JIT_NUM_JITTER_NCNT = -1;
int P_JIT_NUM_JITTER_STEP = -1;
int P_JIT_RADIO_JITTER2 = -1;
int P_JIT_RING_JITTER2_MODE = -1;
int P_JIT_RING_JITTER2_DTYPE = -1;
int P_JIT_DECORATION = -1;
int P_JIT_RADIO_JITTER4 = -1;
int P_JIT_RADIO_JITTER3 = -1;
int P_JIT_TEXTMSG_59 = -1;
int P_JIT_TEXTMSG_58 = -1;
int P_JIT_TEXTMSG_57 = -1;
int P_JIT_RING_JITTER4_MODE = -1;
int P_JIT_RING_JITTER4_DTYPE = -1;
int P_JIT_TEXTMSG_19 = -1;
int P_JIT_RING_JITTER3_MODE = -1;
int P_JIT_RING_JITTER3_DTYPE = -1;
int P_JIT_TXT_UNIT_2 = -1;
int P_JIT_CMD_JIT4 = -1;
int P_JIT_GRAPH_JITSHAPE = -1;
int P_JIT_CMD_JIT1 = -1;
int P_JIT_CMD_JIT2 = -1;
int P_JIT_CMD_JIT3 = -1;
int P_JIT_CMD_JITTER_IMP = -1;
int P_JIT_CMD_JITTER_RESCALE = -1;
int P_JIT_CMD_JITTER_CLEARALL = -1;
int P_JIT_NUM_SCALE_OFFSET = -1;
int P_JIT_NUM_SCALE_GAIN = -1;
int P_JIT_NUM_IMP_COL = -1;
int P_JIT_STR_JITMAX = -1;
int P_JIT_STR_JITMIN = -1;
int P_JIT_STR_JITPOINTS = -1;
int P_JIT_TEXTMSG_13 = -1;
int P_JIT_TEXTMSG_56 = -1;
int P_JIT_TEXTMSG_55 = -1;
int P_JIT_TEXTMSG_54 = -1;
int P_JIT_STR_TXT_9 = -1;
int P_JIT_STR_TXT_8 = -1;
int P_JIT_STR_TXT_6 = -1;
int P_JIT_STR_TXT_7 = -1;
int P_JIT_STR_TXT_5 = -1;

// Target ring items, in display order, each with the value the ring returns for it. That value,
// not the item's position, is what ATTR_DFLT_VALUE and the ring's own value refer to, so "On Time
// [us]" is the third item but has value 0.
const JitterRingItem kJitterTargetRing[kJitterTargetItems] = {
    {"Delay Time [us]", 7},      {"Rise Time [us]", 8},        {"On Time [us]", 0},
    {"Fall Time [us]", 9},       {"Off Time [us]", 3},         {"PRF [Hz]", 5},
    {"PRI [us]", 6},             {"Level Att (On) [dB]", 1},   {"Level Att (Off) [dB]", 10},
    {"Freq Offset [MHz]", 2},    {"Phase [degrees]", 11},      {"FM Deviation [MHz]", 4},
    {"Skip Entry [bool]", 12}};
// Distribution ring items. Here the values run 0 to 8 in display order, so each item's position
// and value agree.
const JitterRingItem kJitterDistRing[kJitterDistItems] = {
    {"Uniform Distribution", 0}, {"Normal Distribution", 1},  {"Linear Ramp", 2},
    {"Sine", 3},                 {"Staircase", 4},            {"Value List (Uniform)", 5},
    {"Value List (Ordered)", 6}, {"Shape (Interpolated)", 7}, {"Rules List", 8}};

namespace {

// The panel is 460 by 730, and the decoration reaches 452 and 722 inside it. JitterPanelCb is the
// panel callback; the panel has a grey background, a hidden title bar and a zero frame thickness.
const PanelDef kJitterPanel = {
    "P_JIT", "", 0, 0, 460, 730, JitterPanelCb,
    {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_TITLEBAR_VISIBLE, 0)},
    {AttrI(ATTR_FRAME_THICKNESS, 0)}};

// Places of the blocks (block n is the n-th from the top) and of the right part.
constexpr int kBlockTop[] = {40, 140, 240, 340};
// Block columns: the radio button sits at x 10 and the two rings are indented to x 30 and are 190
// wide (ending at 220), with the More toggle at x 150 under them. The right part's grey boxes
// start at x 495 and are 220 wide, so they end at 715, inside the decoration's right edge at 722.
constexpr int kBlockLeft = 10, kRingLeft = 30, kRingWidth = 190, kToggleLeft = 150;
constexpr int kBoxLeft = 495, kBoxWidth = 220;
// Shared by the grey boxes, their bold texts and the tool labels. Each group of the right part
// sits inside one box; for example, the Statistics box spans 244 to 324 and holds the Points, Min
// and Max rows at 268, 286 and 304.
constexpr int kBoxColor = 0xD0D0D0;
// The More toggle shows the same text in both states, so its on or off colour is the only visible
// difference between them.
constexpr int kToggleOn = 0x00CC66, kToggleOff = 0xC0C0C0;

// Enable buttons are integer-valued, start at 0 and have bold Arial labels.
constexpr UiAttr kRadio[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DATA_TYPE, VAL_INTEGER),
                             AttrI(ATTR_DFLT_VALUE, 0), AttrS(ATTR_LABEL_FONT, "Arial"), AttrI(ATTR_LABEL_BOLD, 1),
                             UiAttr{}};
// Target and distribution rings; their items and defaults follow the table.
constexpr UiAttr kRing[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DATA_TYPE, VAL_INTEGER),
                            AttrI(ATTR_LABEL_VISIBLE, 0), AttrI(ATTR_DIMMED, 1), UiAttr{}};
// A hot integer toggle whose default value is set per block by CZ_TOGGLE.
constexpr UiAttr kToggle[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DATA_TYPE, VAL_INTEGER),
                              AttrS(ATTR_ON_TEXT, "More..."), AttrS(ATTR_OFF_TEXT, "More..."),
                              AttrI(ATTR_ON_COLOR, kToggleOn), AttrI(ATTR_OFF_COLOR, kToggleOff), UiAttr{}};
constexpr UiAttr kText[] = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_TEXT_FONT, "Arial"),
                            AttrI(ATTR_TEXT_BGCOLOR, VAL_TRANSPARENT), AttrI(ATTR_TEXT_COLOR, 0x303030), UiAttr{}};
// Bold labels and figures painted on kBoxColor, so they blend into the grey boxes behind them.
constexpr UiAttr kBoxText[] = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_TEXT_FONT, "Arial"),
                               AttrI(ATTR_TEXT_BOLD, 1), AttrI(ATTR_TEXT_BGCOLOR, kBoxColor),
                               AttrI(ATTR_TEXT_COLOR, 0x303030), UiAttr{}};
// Grey boxes behind the right part's groups: empty text messages.
constexpr UiAttr kBox[] = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrI(ATTR_SIZE_TO_TEXT, 0),
                           AttrI(ATTR_TEXT_BGCOLOR, kBoxColor), AttrS(ATTR_DFLT_VALUE, ""), UiAttr{}};
// Min / Max / Step / Count of the parametric distributions.
constexpr UiAttr kParamNumeric[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DIMMED, 1),
                                    AttrS(ATTR_LABEL_FONT, "Arial"), UiAttr{}};
// Import and rescale inputs, validated, with a label background of kBoxColor to match the boxes
// they sit in. Unlike the parametric numerics, they are not built dimmed. In the table, gain is
// limited to 0.001 to 100, so it cannot be set to 0; offset runs from -100 to 100.
constexpr UiAttr kToolNumeric[] = {AttrI(ATTR_CTRL_MODE, VAL_VALIDATE), AttrS(ATTR_LABEL_FONT, "Arial"),
                                   AttrI(ATTR_LABEL_BGCOLOR, kBoxColor), UiAttr{}};
// Plain hot command buttons with an Arial label; size and callback come from each entry.
constexpr UiAttr kButton[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrS(ATTR_LABEL_FONT, "Arial"), UiAttr{}};

// Each block's controls are placed from kBlockTop[p_block]: the radio button at the top, the
// target ring 22 below, the distribution ring 46 below and the toggle 70 below. For example, block
// 2 puts them at 240, 262, 286 and 310. The toggle's height of 22 ends it at 332, before block 3
// starts at 340.
#define CZ_RADIO(p_idv, p_name, p_label, p_block)                                                                 \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_RADIO_BUTTON, .label = p_label, .top = kBlockTop[p_block],     \
   .left = kBlockLeft, .callback = JitterEnableCb, .look = kRadio, .attrs = {}}
// A block's target ring reports to PulseEditCb, whereas its radio button and distribution ring
// report to JitterEnableCb.
#define CZ_MODE(p_idv, p_name, p_block)                                                                            \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_RING, .label = "", .top = kBlockTop[p_block] + 22,             \
   .left = kRingLeft, .callback = PulseEditCb, .look = kRing, .attrs = {}, .width = kRingWidth}
// Like the target ring, this ring is created empty; FillRing adds its items and default after the
// controls exist.
#define CZ_DTYPE(p_idv, p_name, p_block)                                                                           \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_RING, .label = "", .top = kBlockTop[p_block] + 46,             \
   .left = kRingLeft, .callback = JitterEnableCb, .look = kRing, .attrs = {}, .width = kRingWidth}
// p_on sets the toggle's default value. Of the four, only CMD_JIT1 (block 0) is built with 1, so
// the top block starts with its toggle on. Every toggle reports to JitterSelectCb.
#define CZ_TOGGLE(p_idv, p_name, p_block, p_on)                                                                    \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_TOGGLE_BUTTON, .label = "", .top = kBlockTop[p_block] + 70,    \
   .left = kToggleLeft, .callback = JitterSelectCb, .look = kToggle, .attrs = {AttrI(ATTR_DFLT_VALUE, p_on)},     \
   .height = 22, .width = 70}
// A read-only text whose shown text is its default value; p_look selects plain text or box text.
#define CZ_TEXT(p_idv, p_name, p_text, p_top, p_left, p_look)                                                      \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_TEXT_MSG, .label = "", .top = p_top, .left = p_left,           \
   .callback = nullptr, .look = p_look, .attrs = {AttrS(ATTR_DFLT_VALUE, p_text)}}
// The boxes all start at kBoxLeft and span kBoxWidth; only their top and height vary. Being empty
// text messages, they show nothing but the box colour.
#define CZ_BOX(p_idv, p_name, p_top, p_height)                                                                     \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_TEXT_MSG, .label = "", .top = p_top, .left = kBoxLeft,         \
   .callback = nullptr, .look = kBox, .attrs = {}, .height = p_height, .width = kBoxWidth}

// Creation order of the page (the ids above are written in this order).
const CtrlDef kJitterCtrls[] = {
    CZ_RADIO(P_JIT_RADIO_JITTER1, "RADIO_JITTER1", "Enable Jitter __1", 0),
    CZ_MODE(P_JIT_RING_JITTER1_MODE, "RING_JITTER1_MODE", 0),
    CZ_DTYPE(P_JIT_RING_JITTER1_DTYPE, "RING_JITTER1_DTYPE", 0),
    {.id = &P_JIT_TABLE_JITVAL, .constName = "TABLE_JITVAL", .kind = CTRL_TABLE, .label = "", .top = 62,
     .left = 262, .callback = PulseEditCb, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_ROW_LABELS_VISIBLE, 0),
               AttrS(ATTR_ENTRY_NAME, "Jitter list")},
     .height = 380, .width = 220},
    {.id = &P_JIT_NUM_JITTER_MIN, .constName = "NUM_JITTER_MIN", .kind = CTRL_NUMERIC, .label = "Min", .top = 92,
     .left = 310, .callback = PulseEditCb, .look = kParamNumeric,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_DOUBLE), AttrD(ATTR_MIN_VALUE, -10000000.0),
               AttrD(ATTR_MAX_VALUE, 10000000.0), AttrD(ATTR_INCR_VALUE, 1.0), AttrI(ATTR_PRECISION, 3),
               AttrD(ATTR_DFLT_VALUE, -1.0)},
     .width = 120, .labelTop = 94, .labelLeft = 264},
    {.id = &P_JIT_NUM_JITTER_MAX, .constName = "NUM_JITTER_MAX", .kind = CTRL_NUMERIC, .label = "Max", .top = 120,
     .left = 310, .callback = PulseEditCb, .look = kParamNumeric,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_DOUBLE), AttrD(ATTR_MIN_VALUE, -10000000.0),
               AttrD(ATTR_MAX_VALUE, 10000000.0), AttrD(ATTR_INCR_VALUE, 1.0), AttrI(ATTR_PRECISION, 3),
               AttrD(ATTR_DFLT_VALUE, 1.0)},
     .width = 120, .labelTop = 122, .labelLeft = 264},
    {.id = &P_JIT_NUM_JITTER_NCNT, .constName = "NUM_JITTER_NCNT", .kind = CTRL_NUMERIC, .label = "Count",
     .top = 176, .left = 310, .callback = PulseEditCb, .look = kParamNumeric,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_INTEGER), AttrI(ATTR_MIN_VALUE, 1), AttrI(ATTR_MAX_VALUE, 10000),
               AttrI(ATTR_INCR_VALUE, 1), AttrI(ATTR_DFLT_VALUE, 1)},
     .width = 120, .labelTop = 178, .labelLeft = 264},
    {.id = &P_JIT_NUM_JITTER_STEP, .constName = "NUM_JITTER_STEP", .kind = CTRL_NUMERIC, .label = "Step",
     .top = 148, .left = 310, .callback = PulseEditCb, .look = kParamNumeric,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_DOUBLE), AttrD(ATTR_MIN_VALUE, -1000000.0),
               AttrD(ATTR_MAX_VALUE, 1000000.0), AttrD(ATTR_INCR_VALUE, 1.0), AttrI(ATTR_PRECISION, 3),
               AttrD(ATTR_DFLT_VALUE, 0.1)},
     .width = 120, .labelTop = 150, .labelLeft = 264},
    CZ_RADIO(P_JIT_RADIO_JITTER2, "RADIO_JITTER2", "Enable Jitter __2", 1),
    CZ_MODE(P_JIT_RING_JITTER2_MODE, "RING_JITTER2_MODE", 1),
    CZ_DTYPE(P_JIT_RING_JITTER2_DTYPE, "RING_JITTER2_DTYPE", 1),
    {.id = &P_JIT_DECORATION, .constName = "DECORATION", .kind = CTRL_DECORATION, .label = "", .top = 30,
     .left = 250, .callback = nullptr, .look = nullptr, .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR)},
     .height = 422, .width = 472},
    CZ_RADIO(P_JIT_RADIO_JITTER4, "RADIO_JITTER4", "Enable Jitter __4", 3),
    CZ_RADIO(P_JIT_RADIO_JITTER3, "RADIO_JITTER3", "Enable Jitter __3", 2),
    CZ_TEXT(P_JIT_TEXTMSG_59, "TEXTMSG_59", "Data", 45, 262, kText),
    CZ_TEXT(P_JIT_TEXTMSG_58, "TEXTMSG_58", "Import", 92, 503, kBoxText),
    CZ_TEXT(P_JIT_TEXTMSG_57, "TEXTMSG_57", "Rescale", 160, 503, kBoxText),
    CZ_MODE(P_JIT_RING_JITTER4_MODE, "RING_JITTER4_MODE", 3),
    CZ_DTYPE(P_JIT_RING_JITTER4_DTYPE, "RING_JITTER4_DTYPE", 3),
    CZ_TEXT(P_JIT_TEXTMSG_19, "TEXTMSG_19", "Statistics", 248, 503, kBoxText),
    CZ_MODE(P_JIT_RING_JITTER3_MODE, "RING_JITTER3_MODE", 2),
    CZ_DTYPE(P_JIT_RING_JITTER3_DTYPE, "RING_JITTER3_DTYPE", 2),
    CZ_TEXT(P_JIT_TXT_UNIT_2, "TXT_UNIT_2", "  Jitter Details  ", 22, 264, kText),
    CZ_TOGGLE(P_JIT_CMD_JIT4, "CMD_JIT4", 3, 0),
    {.id = &P_JIT_GRAPH_JITSHAPE, .constName = "GRAPH_JITSHAPE", .kind = CTRL_GRAPH, .label = "Data Preview",
     .top = 342, .left = 500, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_LABEL_FONT, "Arial"), AttrS(ATTR_YNAME, "dB"),
               AttrS(ATTR_XNAME, "")},
     .height = 104, .width = 210},
    CZ_TOGGLE(P_JIT_CMD_JIT1, "CMD_JIT1", 0, 1),
    CZ_TOGGLE(P_JIT_CMD_JIT2, "CMD_JIT2", 1, 0),
    CZ_TOGGLE(P_JIT_CMD_JIT3, "CMD_JIT3", 2, 0),
    {.id = &P_JIT_CMD_JITTER_IMP, .constName = "CMD_JITTER_IMP", .kind = CTRL_COMMAND_BUTTON,
     .label = "__File...", .top = 113, .left = 640, .callback = JitterImportCb, .look = kButton, .attrs = {},
     .height = 24, .width = 65},
    {.id = &P_JIT_CMD_JITTER_RESCALE, .constName = "CMD_JITTER_RESCALE", .kind = CTRL_COMMAND_BUTTON,
     .label = "__Apply", .top = 193, .left = 640, .callback = JitterRescaleCb, .look = kButton, .attrs = {},
     .height = 24, .width = 65},
    {.id = &P_JIT_CMD_JITTER_CLEARALL, .constName = "CMD_JITTER_CLEARALL", .kind = CTRL_COMMAND_BUTTON,
     .label = "__Clear", .top = 48, .left = 505, .callback = JitterClearAllCb, .look = kButton, .attrs = {},
     .height = 24, .width = 200},
    {.id = &P_JIT_NUM_SCALE_OFFSET, .constName = "NUM_SCALE_OFFSET", .kind = CTRL_NUMERIC, .label = "__Offset",
     .top = 206, .left = 560, .callback = nullptr, .look = kToolNumeric,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_DOUBLE), AttrD(ATTR_MIN_VALUE, -100.0), AttrD(ATTR_MAX_VALUE, 100.0),
               AttrD(ATTR_INCR_VALUE, 1.0), AttrI(ATTR_PRECISION, 3), AttrD(ATTR_DFLT_VALUE, 0.0)},
     .width = 70, .labelTop = 208, .labelLeft = 505},
    {.id = &P_JIT_NUM_SCALE_GAIN, .constName = "NUM_SCALE_GAIN", .kind = CTRL_NUMERIC, .label = "__Gain",
     .top = 180, .left = 560, .callback = nullptr, .look = kToolNumeric,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_DOUBLE), AttrD(ATTR_MIN_VALUE, 0.001), AttrD(ATTR_MAX_VALUE, 100.0),
               AttrD(ATTR_INCR_VALUE, 1.0), AttrI(ATTR_PRECISION, 3), AttrD(ATTR_DFLT_VALUE, 1.0)},
     .width = 70, .labelTop = 182, .labelLeft = 505},
    {.id = &P_JIT_NUM_IMP_COL, .constName = "NUM_IMP_COL", .kind = CTRL_NUMERIC, .label = "Column", .top = 114,
     .left = 560, .callback = nullptr, .look = kToolNumeric,
     .attrs = {AttrI(ATTR_DATA_TYPE, VAL_INTEGER), AttrI(ATTR_MIN_VALUE, 1), AttrI(ATTR_MAX_VALUE, 100),
               AttrI(ATTR_INCR_VALUE, 1), AttrI(ATTR_DFLT_VALUE, 1)},
     .width = 60, .labelTop = 116, .labelLeft = 505},
    CZ_TEXT(P_JIT_STR_JITMAX, "STR_JITMAX", "0", 304, 580, kBoxText),
    CZ_TEXT(P_JIT_STR_JITMIN, "STR_JITMIN", "0", 286, 580, kBoxText),
    CZ_TEXT(P_JIT_STR_JITPOINTS, "STR_JITPOINTS", "0", 268, 580, kBoxText),
    {.id = &P_JIT_TEXTMSG_13, .constName = "TEXTMSG_13", .kind = CTRL_TEXT_MSG, .label = "", .top = 8,
     .left = 10, .callback = nullptr, .look = kText,
     .attrs = {AttrS(ATTR_DFLT_VALUE, "Jitter settings"), AttrI(ATTR_TEXT_POINT_SIZE, 14), AttrI(ATTR_TEXT_BOLD, 1)}},
    CZ_TEXT(P_JIT_TEXTMSG_56, "TEXTMSG_56", "Max", 304, 505, kBoxText),
    CZ_TEXT(P_JIT_TEXTMSG_55, "TEXTMSG_55", "Min", 286, 505, kBoxText),
    CZ_TEXT(P_JIT_TEXTMSG_54, "TEXTMSG_54", "Points", 268, 505, kBoxText),
    CZ_BOX(P_JIT_STR_TXT_9, "STR_TXT_9", 330, 120),
    CZ_BOX(P_JIT_STR_TXT_8, "STR_TXT_8", 244, 80),
    CZ_BOX(P_JIT_STR_TXT_6, "STR_TXT_6", 156, 80),
    CZ_BOX(P_JIT_STR_TXT_7, "STR_TXT_7", 40, 40),
    CZ_BOX(P_JIT_STR_TXT_5, "STR_TXT_5", 88, 60),
};
#undef CZ_RADIO
#undef CZ_MODE
#undef CZ_DTYPE
#undef CZ_TOGGLE
#undef CZ_TEXT
#undef CZ_BOX

// kTargetDefault 0 picks the item whose value is 0, the third entry of kJitterTargetRing, not the
// first entry "Delay Time [us]", whose value is 7.
constexpr int kTargetDefault = 0;  // "On Time [us]"
constexpr int kDistDefault = 0;    // "Uniform Distribution"

// Appends the items in table order with their own values, sets the ring's default to the value
// dflt and applies it through DefaultCtrl, so the default is applied only once the items exist.
// Returns DefaultCtrl's status.
int FillRing(int panel, int ring, const JitterRingItem* items, int count, int dflt) {
  for (int i = 0; i < count; ++i) CZ_UI_TRY(InsertListItem(panel, ring, -1, items[i].label, items[i].value));
  CZ_UI_TRY(SetCtrlAttribute(panel, ring, ATTR_DFLT_VALUE, dflt));
  return DefaultCtrl(panel, ring);
}

// "Entry": row numbers in indicator cells; "Value": number or rule texts of
// at most 63 characters, each commit reaching PulseEditCb.
int BuildValueTable(int panel, int table) {
  // Column 1 is appended first and column 2 second. The numbers 1 and 2 in the attribute calls
  // below depend on this order and on the table starting with no columns.
  CZ_UI_TRY(InsertTableColumns(panel, table, -1, 1, VAL_CELL_NUMERIC));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_LABEL_TEXT, "Entry"));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_DATA_TYPE, VAL_INTEGER));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_MIN_VALUE, 0));
  // Entry is an integer indicator from 0 up to INT_MAX with no decimals, 30 pixels wide. Together
  // with the 160-pixel Value column, it takes 190 of the table's 220 pixels.
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_MAX_VALUE, INT_MAX));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_INCR_VALUE, 1));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_PRECISION, 0));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_CELL_MODE, VAL_INDICATOR));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 1, ATTR_COLUMN_WIDTH, 30));
  CZ_UI_TRY(InsertTableColumns(panel, table, -1, 1, VAL_CELL_STRING));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 2, ATTR_LABEL_TEXT, "Value"));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 2, ATTR_MAX_ENTRY_LENGTH, 63));
  // Only the Value column accepts typing; edits there reach the table's callback, PulseEditCb.
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 2, ATTR_CELL_MODE, VAL_HOT));
  CZ_UI_TRY(SetTableColumnAttribute(panel, table, 2, ATTR_COLUMN_WIDTH, 160));
  // The single starting row takes its cell types from the columns, and both of its cells get a
  // kImageList icon. The active cell is then put on Value (column 2, row 1), the editable cell.
  CZ_UI_TRY(InsertTableRows(panel, table, -1, 1, VAL_USE_MASTER_CELL_TYPE));
  CZ_UI_TRY(PanelBuild_CellIcon(panel, table, Cell(1, 1), kImageList));
  CZ_UI_TRY(PanelBuild_CellIcon(panel, table, Cell(2, 1), kImageList));
  return SetActiveTableCell(panel, table, Cell(2, 1));
}

// Preview: bottom X and left Y follow the data; top X and right Y stay 0..100.
int SetPreviewAxes(int panel, int graph) {
  CZ_UI_TRY(SetAxisScalingMode(panel, graph, VAL_BOTTOM_XAXIS, VAL_AUTOSCALE, 0.0, 0.0));
  CZ_UI_TRY(SetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0));
  // The top X and right Y axes get a fixed range of 0 to 100, independent of the plotted data.
  CZ_UI_TRY(SetAxisScalingMode(panel, graph, VAL_TOP_XAXIS, VAL_MANUAL, 0.0, 100.0));
  CZ_UI_TRY(SetAxisScalingMode(panel, graph, VAL_RIGHT_YAXIS, VAL_MANUAL, 0.0, 100.0));
  return 0;
}

// Rings of each block, indexed by block number n (0 is the top block) in the order of kBlockTop.
// They are pointers because BuildJitterPanel must read the ids only after PanelBuild_Controls has
// written them; before that the ids are still -1.
const int* const kTargetRings[] = {&P_JIT_RING_JITTER1_MODE, &P_JIT_RING_JITTER2_MODE, &P_JIT_RING_JITTER3_MODE,
                                   &P_JIT_RING_JITTER4_MODE};
const int* const kDistRings[] = {&P_JIT_RING_JITTER1_DTYPE, &P_JIT_RING_JITTER2_DTYPE, &P_JIT_RING_JITTER3_DTYPE,
                                 &P_JIT_RING_JITTER4_DTYPE};

// Front-most first: the detail controls lie over their grey boxes and frame.
const int* const kJitterFront[] = {
    &P_JIT_NUM_JITTER_MIN, &P_JIT_NUM_JITTER_MAX,  &P_JIT_NUM_JITTER_STEP,     &P_JIT_NUM_JITTER_NCNT,
    &P_JIT_TABLE_JITVAL,   &P_JIT_CMD_JITTER_IMP,  &P_JIT_CMD_JITTER_RESCALE,  &P_JIT_CMD_JITTER_CLEARALL,
    &P_JIT_NUM_IMP_COL,    &P_JIT_NUM_SCALE_GAIN,  &P_JIT_NUM_SCALE_OFFSET,    &P_JIT_GRAPH_JITSHAPE,
    &P_JIT_TEXTMSG_58,     &P_JIT_TEXTMSG_57,      &P_JIT_TEXTMSG_19,          &P_JIT_TEXTMSG_54,
    &P_JIT_TEXTMSG_55,     &P_JIT_TEXTMSG_56,      &P_JIT_STR_JITPOINTS,       &P_JIT_STR_JITMIN,
    &P_JIT_STR_JITMAX,     &P_JIT_STR_TXT_9,       &P_JIT_STR_TXT_8,           &P_JIT_STR_TXT_6,
    &P_JIT_STR_TXT_7,      &P_JIT_STR_TXT_5,       &P_JIT_TXT_UNIT_2,          &P_JIT_TEXTMSG_59,
    &P_JIT_DECORATION};

}  // namespace

// Order matters here. Controls come first so the id globals are set, then the ring items and
// defaults, then the value table's columns and row, the preview axes, the stacking and the fit.
int BuildJitterPanel(int parent) {
  const int panel = PanelBuild_NewPanel(parent, kJitterPanel);
  CZ_UI_TRY(panel);
  CZ_UI_TRY(PanelBuild_Controls(panel, kJitterCtrls, static_cast<int>(std::size(kJitterCtrls))));
  // Both rings of every block get the same shared item tables and the same defaults,
  // kTargetDefault and kDistDefault.
  for (int n = 0; n < kJitterBlocks; ++n) {
    CZ_UI_TRY(FillRing(panel, *kTargetRings[n], kJitterTargetRing, kJitterTargetItems, kTargetDefault));
    CZ_UI_TRY(FillRing(panel, *kDistRings[n], kJitterDistRing, kJitterDistItems, kDistDefault));
  }
  // The table needs its columns before the first row can be added and before its active cell can
  // point at column 2.
  CZ_UI_TRY(BuildValueTable(panel, P_JIT_TABLE_JITVAL));
  CZ_UI_TRY(SetPreviewAxes(panel, P_JIT_GRAPH_JITSHAPE));
  // With front-most first, kJitterFront lists the detail controls before the grey boxes, the
  // section texts and DECORATION. The boxes, created last in kJitterCtrls, therefore still end up
  // behind the controls they surround.
  CZ_UI_TRY(PanelBuild_Order(panel, kJitterFront, static_cast<int>(std::size(kJitterFront))));
  CZ_UI_TRY(PanelBuild_Fit(panel, kJitterPanel, 0));
  return panel;
}
