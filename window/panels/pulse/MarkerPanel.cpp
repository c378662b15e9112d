// The pulse editor's marker page P_MARKER: a grid of 24 independent radio
// buttons, one column per marker output and one row per pulse section
// ("Delay", "Rise", "On", "Fall", "Off", "Restart"), each row on a stripe,
// and the marker diagram below the grid.
#include "window/panels/pulse/MarkerPanel.h"

#include <iterator>

#include "window/panels/PulsePanelIds.h"
#include "window/editors/PulseEditor.h"
#include "window/panels/main/PanelBuild.h"
#include "window/panels/main/ReadingOrder.h"

// Ids start at -1 and are filled in through the .id pointers in kMarkerCtrls; code that reads them
// before BuildPulseMarkerPanel has run sees -1.
int P_MARKER_R_M1_RESTART = -1;
int P_MARKER_R_M1_RISE = -1;
int P_MARKER_R_M1_ON = -1;
int P_MARKER_R_M1_FALL = -1;
int P_MARKER_R_M1_OFF = -1;
int P_MARKER_R_M2_RESTART = -1;
int P_MARKER_R_M2_DELAY = -1;
int P_MARKER_R_M2_RISE = -1;
int P_MARKER_R_M2_ON = -1;
int P_MARKER_R_M2_FALL = -1;
int P_MARKER_R_M2_OFF = -1;
int P_MARKER_R_M3_RESTART = -1;
int P_MARKER_R_M3_DELAY = -1;
int P_MARKER_R_M3_RISE = -1;
int P_MARKER_R_M3_ON = -1;
int P_MARKER_R_M3_FALL = -1;
int P_MARKER_R_M3_OFF = -1;
int P_MARKER_R_M4_RESTART = -1;
int P_MARKER_R_M4_DELAY = -1;
int P_MARKER_R_M4_RISE = -1;
int P_MARKER_R_M4_ON = -1;
int P_MARKER_R_M4_FALL = -1;
int P_MARKER_R_M4_OFF = -1;
int P_MARKER_TEXTMSG_17 = -1;
int P_MARKER_TEXTMSG_11 = -1;
int P_MARKER_TEXTMSG_9 = -1;
int P_MARKER_TEXTMSG_8 = -1;
int P_MARKER_TEXTMSG_7 = -1;
int P_MARKER_TEXTMSG_6 = -1;
int P_MARKER_TEXTMSG_18 = -1;
int P_MARKER_TEXTMSG_16 = -1;
int P_MARKER_TEXTMSG_15 = -1;
int P_MARKER_TEXTMSG_14 = -1;
int P_MARKER_TEXTMSG_4 = -1;
// The marker diagram's graph id, which SetDiagramAxes needs, so it can only be used once the
// controls exist.
int P_MARKER_GRAPH_BURST = -1;
int P_MARKER_TEXTMSG_13 = -1;
int P_MARKER_STR_TXT_10 = -1;
int P_MARKER_STR_TXT_8 = -1;
int P_MARKER_STR_TXT_6 = -1;
int P_MARKER_STR_TXT_9 = -1;
int P_MARKER_STR_TXT_7 = -1;
int P_MARKER_STR_TXT_5 = -1;

// Maps marker index 0..3 and the part, in kRowTop's order, to the address of its button id; for
// example kMarkerGrid[2][2] is &P_MARKER_R_M3_ON. Reading through the pointer gives the live id
// after the build and -1 before it.
int* const kMarkerGrid[kMarkers][kMarkerParts] = {
    {&P_MARKER_R_M1_DELAY, &P_MARKER_R_M1_RISE, &P_MARKER_R_M1_ON, &P_MARKER_R_M1_FALL, &P_MARKER_R_M1_OFF,
     &P_MARKER_R_M1_RESTART},
    {&P_MARKER_R_M2_DELAY, &P_MARKER_R_M2_RISE, &P_MARKER_R_M2_ON, &P_MARKER_R_M2_FALL, &P_MARKER_R_M2_OFF,
     &P_MARKER_R_M2_RESTART},
    {&P_MARKER_R_M3_DELAY, &P_MARKER_R_M3_RISE, &P_MARKER_R_M3_ON, &P_MARKER_R_M3_FALL, &P_MARKER_R_M3_OFF,
     &P_MARKER_R_M3_RESTART},
    {&P_MARKER_R_M4_DELAY, &P_MARKER_R_M4_RISE, &P_MARKER_R_M4_ON, &P_MARKER_R_M4_FALL, &P_MARKER_R_M4_OFF,
     &P_MARKER_R_M4_RESTART},
};

namespace {

// Same size, colours and frame as kMiscPanel, with PulseMarkerPanelCb as the panel callback.
const PanelDef kMarkerPanel = {
    "P_MARKER", "", 0, 0, 460, 730, PulseMarkerPanelCb,
    {AttrI(ATTR_BACKCOLOR, 0xE0E0E0), AttrI(ATTR_TITLEBAR_VISIBLE, 0)},
    {AttrI(ATTR_FRAME_THICKNESS, 0)}};

// Grid geometry: row r (MarkerPart order) and marker column m.
constexpr int kRowTop[kMarkerParts] = {60, 84, 108, 132, 156, 180};
// Rows are 24 apart but only 22 high, leaving a 2-pixel gap, so no two stripes overlap; Delay's
// stripe covers 60..82 and Rise's starts at 84.
constexpr int kRowHeight = 22;
// Columns are 70 apart; captions sit at the column's left and buttons 20 further right, so Marker
// 2's caption is at 200 and its buttons at 220.
constexpr int kColumnLeft[kMarkers] = {130, 200, 270, 340};
// Stripes span x 20..400; row captions start at 30 and the "(10% of PRI)" note at 408, just past
// the stripe's right end.
constexpr int kStripeLeft = 20, kStripeWidth = 380;
// Buttons and row captions both sit 3 below their stripe's top; the On row at 108 puts them at
// 111.
constexpr int kButtonOffset = 3;  // radio button inside its stripe
// Delay, On and Off use the light shade and Rise and Fall the dark one, so the rows alternate;
// Restart gets its own shade at the bottom.
constexpr int kLight = 0xD8D8D8, kDark = 0xB8B8B8, kRestartShade = 0xB0B8D0;

// Button labels are hidden because the row and column captions label the grid; each button
// defaults to 0.
constexpr UiAttr kGridButton[] = {AttrI(ATTR_CTRL_MODE, VAL_HOT), AttrI(ATTR_DATA_TYPE, VAL_INTEGER),
                                  AttrI(ATTR_DFLT_VALUE, 0), AttrI(ATTR_LABEL_VISIBLE, 0), UiAttr{}};
constexpr UiAttr kCaption[] = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_TEXT_FONT, "Arial"),
                               AttrI(ATTR_TEXT_BOLD, 1), AttrI(ATTR_TEXT_BGCOLOR, VAL_TRANSPARENT),
                               AttrI(ATTR_TEXT_COLOR, 0x303030), UiAttr{}};
// Size-to-text is off so each empty text message keeps the height and width CZ_STRIPE gives it
// instead of shrinking to its text.
constexpr UiAttr kStripe[] = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrI(ATTR_SIZE_TO_TEXT, 0),
                              AttrS(ATTR_DFLT_VALUE, ""), UiAttr{}};

// p_marker chooses the column and p_part the row; every grid button reports to PulseMarkerCb.
#define CZ_GRID(p_idv, p_name, p_marker, p_part)                                                                 \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_RADIO_BUTTON, .label = "",                                   \
   .top = kRowTop[p_part] + kButtonOffset, .left = kColumnLeft[p_marker] + 20, .callback = PulseMarkerCb,        \
   .look = kGridButton, .attrs = {}}
#define CZ_CAPTION(p_idv, p_name, p_text, p_top, p_left)                                                          \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_TEXT_MSG, .label = "", .top = p_top, .left = p_left,         \
   .callback = nullptr, .look = kCaption, .attrs = {AttrS(ATTR_DFLT_VALUE, p_text)}}
// Row captions sit 10 inside the stripe's left edge, at 30, and share the buttons' top so text and
// buttons line up.
#define CZ_ROW_CAPTION(p_idv, p_name, p_text, p_part) \
  CZ_CAPTION(p_idv, p_name, p_text, kRowTop[p_part] + kButtonOffset, kStripeLeft + 10)
// Only stripes set an explicit size; the shade is passed as the text background, which kStripe
// leaves out.
#define CZ_STRIPE(p_idv, p_name, p_part, p_color)                                                                 \
  {.id = &p_idv, .constName = p_name, .kind = CTRL_TEXT_MSG, .label = "", .top = kRowTop[p_part],               \
   .left = kStripeLeft, .callback = nullptr, .look = kStripe, .attrs = {AttrI(ATTR_TEXT_BGCOLOR, p_color)},      \
   .height = kRowHeight, .width = kStripeWidth}

// Creation order of the page (the ids above are written in this order).
const CtrlDef kMarkerCtrls[] = {
    CZ_GRID(P_MARKER_R_M1_RESTART, "R_M1_RESTART", 0, MARKER_RESTART),
    CZ_GRID(P_MARKER_R_M1_DELAY, "R_M1_DELAY", 0, MARKER_DELAY),
    CZ_GRID(P_MARKER_R_M1_RISE, "R_M1_RISE", 0, MARKER_RISE),
    CZ_GRID(P_MARKER_R_M1_ON, "R_M1_ON", 0, MARKER_ON),
    CZ_GRID(P_MARKER_R_M1_FALL, "R_M1_FALL", 0, MARKER_FALL),
    CZ_GRID(P_MARKER_R_M2_RESTART, "R_M2_RESTART", 1, MARKER_RESTART),
    CZ_GRID(P_MARKER_R_M1_OFF, "R_M1_OFF", 0, MARKER_OFF),
    CZ_GRID(P_MARKER_R_M2_DELAY, "R_M2_DELAY", 1, MARKER_DELAY),
    CZ_GRID(P_MARKER_R_M2_RISE, "R_M2_RISE", 1, MARKER_RISE),
    CZ_GRID(P_MARKER_R_M2_ON, "R_M2_ON", 1, MARKER_ON),
    CZ_GRID(P_MARKER_R_M3_RESTART, "R_M3_RESTART", 2, MARKER_RESTART),
    CZ_GRID(P_MARKER_R_M2_FALL, "R_M2_FALL", 1, MARKER_FALL),
    CZ_GRID(P_MARKER_R_M2_OFF, "R_M2_OFF", 1, MARKER_OFF),
    CZ_GRID(P_MARKER_R_M3_DELAY, "R_M3_DELAY", 2, MARKER_DELAY),
    CZ_GRID(P_MARKER_R_M3_RISE, "R_M3_RISE", 2, MARKER_RISE),
    CZ_GRID(P_MARKER_R_M4_RESTART, "R_M4_RESTART", 3, MARKER_RESTART),
    CZ_GRID(P_MARKER_R_M3_ON, "R_M3_ON", 2, MARKER_ON),
    CZ_GRID(P_MARKER_R_M3_FALL, "R_M3_FALL", 2, MARKER_FALL),
    CZ_GRID(P_MARKER_R_M3_OFF, "R_M3_OFF", 2, MARKER_OFF),
    CZ_GRID(P_MARKER_R_M4_DELAY, "R_M4_DELAY", 3, MARKER_DELAY),
    CZ_GRID(P_MARKER_R_M4_RISE, "R_M4_RISE", 3, MARKER_RISE),
    CZ_GRID(P_MARKER_R_M4_ON, "R_M4_ON", 3, MARKER_ON),
    CZ_GRID(P_MARKER_R_M4_FALL, "R_M4_FALL", 3, MARKER_FALL),
    CZ_GRID(P_MARKER_R_M4_OFF, "R_M4_OFF", 3, MARKER_OFF),
    CZ_ROW_CAPTION(P_MARKER_TEXTMSG_17, "TEXTMSG_17", "Restart", MARKER_RESTART),
    CZ_ROW_CAPTION(P_MARKER_TEXTMSG_11, "TEXTMSG_11", "Delay", MARKER_DELAY),
    CZ_ROW_CAPTION(P_MARKER_TEXTMSG_9, "TEXTMSG_9", "Rise", MARKER_RISE),
    CZ_ROW_CAPTION(P_MARKER_TEXTMSG_8, "TEXTMSG_8", "Fall", MARKER_FALL),
    CZ_ROW_CAPTION(P_MARKER_TEXTMSG_7, "TEXTMSG_7", "On", MARKER_ON),
    CZ_ROW_CAPTION(P_MARKER_TEXTMSG_6, "TEXTMSG_6", "Off", MARKER_OFF),
    CZ_CAPTION(P_MARKER_TEXTMSG_18, "TEXTMSG_18", "(10% of PRI)", kRowTop[MARKER_RESTART] + kButtonOffset,
               kStripeLeft + kStripeWidth + 8),
    CZ_CAPTION(P_MARKER_TEXTMSG_16, "TEXTMSG_16", "Marker 4", 38, kColumnLeft[3]),
    CZ_CAPTION(P_MARKER_TEXTMSG_15, "TEXTMSG_15", "Marker 3", 38, kColumnLeft[2]),
    CZ_CAPTION(P_MARKER_TEXTMSG_14, "TEXTMSG_14", "Marker 2", 38, kColumnLeft[1]),
    CZ_CAPTION(P_MARKER_TEXTMSG_4, "TEXTMSG_4", "Marker 1", 38, kColumnLeft[0]),
    {.id = &P_MARKER_GRAPH_BURST, .constName = "GRAPH_BURST", .kind = CTRL_GRAPH, .label = "", .top = 222,
     .left = 20, .callback = nullptr, .look = nullptr,
     .attrs = {AttrI(ATTR_CTRL_MODE, VAL_INDICATOR), AttrS(ATTR_XNAME, ""), AttrS(ATTR_YNAME, "")},
     .height = 180, .width = 380},
    {.id = &P_MARKER_TEXTMSG_13, .constName = "TEXTMSG_13", .kind = CTRL_TEXT_MSG, .label = "", .top = 8,
     .left = 10, .callback = nullptr, .look = kCaption,
     .attrs = {AttrS(ATTR_DFLT_VALUE, "Marker Settings"), AttrI(ATTR_TEXT_POINT_SIZE, 14)}},
    CZ_STRIPE(P_MARKER_STR_TXT_10, "STR_TXT_10", MARKER_RESTART, kRestartShade),
    CZ_STRIPE(P_MARKER_STR_TXT_8, "STR_TXT_8", MARKER_FALL, kDark),
    CZ_STRIPE(P_MARKER_STR_TXT_6, "STR_TXT_6", MARKER_RISE, kDark),
    CZ_STRIPE(P_MARKER_STR_TXT_9, "STR_TXT_9", MARKER_OFF, kLight),
    CZ_STRIPE(P_MARKER_STR_TXT_7, "STR_TXT_7", MARKER_ON, kLight),
    CZ_STRIPE(P_MARKER_STR_TXT_5, "STR_TXT_5", MARKER_DELAY, kLight),
};
#undef CZ_GRID
#undef CZ_CAPTION
#undef CZ_ROW_CAPTION
#undef CZ_STRIPE

// Stripes behind everything else.
const int* const kStripes[] = {&P_MARKER_STR_TXT_5, &P_MARKER_STR_TXT_6, &P_MARKER_STR_TXT_7,
                               &P_MARKER_STR_TXT_8, &P_MARKER_STR_TXT_9, &P_MARKER_STR_TXT_10};

// The diagram's bottom X and left Y axes stay at 0..100 whatever is drawn;
// the top X and right Y axes follow their plots.
int SetDiagramAxes(int panel, int graph) {
  CZ_UI_TRY(SetAxisScalingMode(panel, graph, VAL_BOTTOM_XAXIS, VAL_MANUAL, 0.0, 100.0));
  CZ_UI_TRY(SetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, 100.0));
  CZ_UI_TRY(SetAxisScalingMode(panel, graph, VAL_TOP_XAXIS, VAL_AUTOSCALE, 0.0, 100.0));
  return SetAxisScalingMode(panel, graph, VAL_RIGHT_YAXIS, VAL_AUTOSCALE, 0.0, 100.0);
}

// Compares the addresses of the id variables, not their values, so the answer does not depend on
// which numbers the build handed out.
bool IsStripe(const int* id) {
  for (const int* stripe : kStripes)
    if (stripe == id) return true;
  return false;
}

// Front to back: every other control over the stripes, in creation order;
// the keyboard takes the panel as it is read, stripe by stripe.
int OrderControls(int panel) {
  // z counts up from 0 at the front; the 37 non-stripe controls take 0..36 in kMarkerCtrls order,
  // and the six stripes then take 37..42.
  int z = 0;
  for (const CtrlDef& def : kMarkerCtrls)
    if (!IsStripe(def.id)) CZ_UI_TRY(SetCtrlAttribute(panel, *def.id, ATTR_ZPLANE_POSITION, z++));
  // Stripes go back in kStripes order, Delay to Restart top to bottom, not in their creation
  // order; since they never overlap, only their place behind the buttons and captions matters.
  for (const int* stripe : kStripes) CZ_UI_TRY(SetCtrlAttribute(panel, *stripe, ATTR_ZPLANE_POSITION, z++));
  return PanelBuild_ReadingOrder(panel);
}

}  // namespace

// Builds the page step by step: the panel, then every control, which writes all the ids, then the
// steps that need those ids, and the fit last; returns the panel handle.
int BuildPulseMarkerPanel(int parent) {
  const int panel = PanelBuild_NewPanel(parent, kMarkerPanel);
  // The handle itself goes through CZ_UI_TRY before it is used as the parent of the controls.
  CZ_UI_TRY(panel);
  CZ_UI_TRY(PanelBuild_Controls(panel, kMarkerCtrls, static_cast<int>(std::size(kMarkerCtrls))));
  // Must follow PanelBuild_Controls, because P_MARKER_GRAPH_BURST is still -1 until the graph is
  // created.
  CZ_UI_TRY(SetDiagramAxes(panel, P_MARKER_GRAPH_BURST));
  // Needs every id in kMarkerCtrls and kStripes, so it too runs after the controls are built.
  CZ_UI_TRY(OrderControls(panel));
  CZ_UI_TRY(PanelBuild_Fit(panel, kMarkerPanel, 0));
  return panel;
}
