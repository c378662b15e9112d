/*
 * Builds a two-column parameter table from an array of ModulationParamRow, then reads and writes
 * its value cells by parameter key. ParamTable_Fill keeps the panel, the control and the row array
 * in file-scope state. It writes one table row per array row until the first row whose key is 0 or
 * whose name is empty. Every getter and setter finds its row through FindRow over that same array,
 * so each one returns 0 until a fill has run. Each value cell is shaped by the row's type text
 * (DOUBLE, INT, STRING, YESNO or LIST); LIST items are the '|'-separated pieces of the row's min
 * text.
 */
#include "window/editors/ParamTable.h"

#include <climits>
#include <cstring>
#include <string>

#include "model/TypedText.h"
#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "window/editors/TypedControls.h"
#include "window/toolkit/UserInterface.h"

namespace {

constexpr int kNameColumn = 1;
constexpr int kValueColumn = 2;

// The table and rows of the last fill.
int g_panel = 0;
int g_control = 0;
// The caller's array itself is kept, not a copy, so it must outlive the table's use;
// ParamTable_SetEditable writes into it.
ModulationParamRow* g_rows = nullptr;

bool IsType(const ModulationParamRow& row, const char* type) { return row.type == type; }

// Position of the first row with this key before the end row, or -1.
int FindRow(int key) {
  // Key 0 is the end marker and is tested first, so a search for key 0 always gives -1, as does
  // any call before a fill.
  if (g_rows == nullptr) return -1;
  for (int p = 0; p < kModParamRows; ++p) {
    if (g_rows[p].key == 0) return -1;
    if (g_rows[p].key == static_cast<uint32_t>(key)) return p;
  }
  return -1;
}

// Array position p is table row p + 1, because table rows start at 1.
Point ValueCell(int position) { return Cell(kValueColumn, position + 1); }

double TextToDouble(const char* text) { return cz::StrtodC(text, nullptr); }
// Beyond the int range the value saturates rather than wrapping ("4294967297"
// must not read as 1).
int TextToInt(const char* text) {
  const long v = cz::StrtolC(text, nullptr, 10);
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// Text of the cell as shown (ring cells: the shown item's label).
std::string CellText(int position) { return TypedTableCellText(g_panel, g_control, ValueCell(position)); }

// Index of the item a ring cell shows, 0 when it shows none.
int RingIndexOf(int position, const std::string& label) {
  // The search stops at the ring's item count. Example: min "sine|square|ramp" and label "square"
  // give 1; an unknown label gives 0, the same as the first item.
  int count = 0;
  GetNumTableCellRingItems(g_panel, g_control, ValueCell(position), &count);
  const ModulationParamRow& row = g_rows[position];
  if (IsType(row, "YESNO")) return label == "yes" ? 1 : 0;
  // LIST items are the pieces of the row's min text.
  std::string items = row.min.str();
  int index = 0;
  std::size_t start = 0;
  while (index < count) {
    std::size_t bar = items.find('|', start);
    std::string item = items.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (item == label) return index;
    if (bar == std::string::npos) break;
    start = bar + 1;
    ++index;
  }
  return 0;
}

void ShowRingItem(int position, int index) {
  // Walks index bars into the min text. Example: index 2 of "a|b|c" starts after the second bar
  // and shows "c". The label is copied into a buffer of kParamTableTextSize bytes.
  char label[kParamTableTextSize] = {0};
  const ModulationParamRow& row = g_rows[position];
  if (IsType(row, "YESNO")) {
    cz::CopyText(label, sizeof label, index == 1 ? "yes" : "no");
  } else {
    std::string items = row.min.str();
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
      std::size_t bar = items.find('|', start);
      if (bar == std::string::npos) return;  // no such item: nothing changes
      start = bar + 1;
    }
    std::size_t bar = items.find('|', start);
    cz::CopyText(label, sizeof label, items.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
  }
  SetTableCellVal(g_panel, g_control, ValueCell(position), label);
}

// Colours a numeric value cell by the cell's own limits. Returns true when the
// value lies within them.
bool ColourByLimits(int position) {
  // The limits are read back from the cell's own attributes, which SetUpValueCell set from the
  // row's min and max texts.
  const ModulationParamRow& row = g_rows[position];
  Point cell = ValueCell(position);
  bool within = true;
  if (IsType(row, "DOUBLE")) {
    double v = 0, lo = 0, hi = 0;
    GetTableCellVal(g_panel, g_control, cell, &v);
    GetTableCellAttribute(g_panel, g_control, cell, ATTR_MIN_VALUE, &lo);
    GetTableCellAttribute(g_panel, g_control, cell, ATTR_MAX_VALUE, &hi);
    within = !(v < lo || v > hi);
  } else if (IsType(row, "INT")) {
    int v = 0, lo = 0, hi = 0;
    GetTableCellVal(g_panel, g_control, cell, &v);
    GetTableCellAttribute(g_panel, g_control, cell, ATTR_MIN_VALUE, &lo);
    GetTableCellAttribute(g_panel, g_control, cell, ATTR_MAX_VALUE, &hi);
    within = !(v < lo || v > hi);
  } else {
    return true;
  }
  // An out-of-limit value gets the limit colour whether or not the cell is editable. A read-only
  // value within its limits keeps the name colour it was given as an indicator.
  int colour = !within ? kParamLimitColor : (row.editable ? kParamValueColor : kParamNameColor);
  SetTableCellAttribute(g_panel, g_control, cell, ATTR_TEXT_BGCOLOR, colour);
  return within;
}

// Cells are inserted as numeric by ParamTable_Fill, so a type text outside the five known ones
// leaves a numeric cell with only the value colour.
void SetUpValueCell(int position) {
  const ModulationParamRow& row = g_rows[position];
  Point cell = ValueCell(position);
  SetTableCellAttribute(g_panel, g_control, cell, ATTR_TEXT_BGCOLOR, kParamValueColor);
  if (IsType(row, "DOUBLE")) {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_TYPE, VAL_CELL_NUMERIC);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_DATA_TYPE, VAL_DOUBLE);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_FORMAT, 0);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_PRECISION, row.precision);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_INCR_VALUE, 0.1);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_MIN_VALUE, TextToDouble(row.min.c_str()));
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_MAX_VALUE, TextToDouble(row.max.c_str()));
    SetTableCellVal(g_panel, g_control, cell, TextToDouble(row.value.c_str()));
  } else if (IsType(row, "INT")) {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_TYPE, VAL_CELL_NUMERIC);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_DATA_TYPE, VAL_INTEGER);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_FORMAT, 0);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_INCR_VALUE, 1);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_MIN_VALUE, TextToInt(row.min.c_str()));
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_MAX_VALUE, TextToInt(row.max.c_str()));
    SetTableCellVal(g_panel, g_control, cell, TextToInt(row.value.c_str()));
  } else if (IsType(row, "STRING")) {
    // No more characters than the row's value text holds (its max where that
    // is less); a text of more bytes is refused by ParamTable_RefuseUnfitText.
    const int max = TextToInt(row.max.c_str());
    // Example: max "8" with a value text of 32 characters allows 8; a max of "0", or a missing
    // one, allows all 32.
    const int room = static_cast<int>(decltype(row.value)::kMaxLength);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_TYPE, VAL_CELL_STRING);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_MAX_ENTRY_LENGTH, max > 0 && max < room ? max : room);
    SetTableCellVal(g_panel, g_control, cell, row.value.c_str());
  } else if (IsType(row, "YESNO")) {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_TYPE, VAL_CELL_RING);
    // Inserted in the order "no", "yes", so item indexes match RingIndexOf's 0 and 1.
    InsertTableCellRingItem(g_panel, g_control, cell, -1, "no");
    InsertTableCellRingItem(g_panel, g_control, cell, -1, "yes");
    // Only a value text that reads as 1 shows "yes".
    SetTableCellVal(g_panel, g_control, cell, TextToInt(row.value.c_str()) == 1 ? "yes" : "no");
  } else if (IsType(row, "LIST")) {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_TYPE, VAL_CELL_RING);
    // An empty min text gives a single empty item, and "a||b" gives an empty middle item. The
    // value text then picks the item by its label.
    std::string items = row.min.str();
    std::size_t start = 0;
    for (;;) {
      std::size_t bar = items.find('|', start);
      std::string item = items.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      InsertTableCellRingItem(g_panel, g_control, cell, -1, item.c_str());
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    SetTableCellVal(g_panel, g_control, cell, row.value.c_str());
  }
  if (row.editable == 0) {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_MODE, VAL_INDICATOR);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_TEXT_BGCOLOR, kParamNameColor);
  } else {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_MODE, VAL_VALIDATE);
  }
}

}  // namespace

// The fill deletes every row even when rows is null; FindRow then finds nothing and all lookups
// fail. The function always returns 1.
int ParamTable_Fill(int panel, int control, ModulationParamRow* rows) {
  g_panel = panel;
  g_control = control;
  g_rows = rows;
  DeleteTableRows(panel, control, 1, -1);
  if (rows == nullptr) return 1;
  for (int p = 0; p < kModParamRows; ++p) {
    const ModulationParamRow& row = rows[p];
    if (row.key == 0 || row.name.empty()) break;
    int n = p + 1;
    // n - 1 rows exist at this point, so inserting at n appends the row.
    InsertTableRows(panel, control, n, 1, VAL_CELL_NUMERIC);
    Point name = Cell(kNameColumn, n);
    SetTableCellAttribute(panel, control, name, ATTR_CELL_TYPE, VAL_CELL_STRING);
    SetTableCellAttribute(panel, control, name, ATTR_CELL_MODE, VAL_INDICATOR);
    SetTableCellAttribute(panel, control, name, ATTR_TEXT_BGCOLOR, kParamNameColor);
    SetTableCellVal(panel, control, name, row.name.c_str());
    // Messages about the value cell name the parameter (the row labels are
    // not shown).
    SetTableRowAttribute(panel, control, n, ATTR_ROW_LABEL_TEXT, row.name.c_str());
    SetUpValueCell(p);
  }
  return 1;
}

// tableRow is 1-based. The loop also checks row tableRow - 1 itself, so the end row and any row
// after it give an empty result.
std::string ParamTable_RefuseUnfitText(int tableRow) {
  if (g_rows == nullptr || tableRow < 1 || tableRow > kModParamRows) return std::string();
  for (int p = 0; p < tableRow; ++p)
    if (g_rows[p].key == 0) return std::string();
  const ModulationParamRow& row = g_rows[tableRow - 1];
  if (!IsType(row, "STRING")) return std::string();
  const std::string text = TypedTableCellText(g_panel, g_control, ValueCell(tableRow - 1));
  // Both sizes count bytes. Example: a 40-byte text where kMaxLength is 32 puts the stored text
  // back in the cell and returns the message; a text that fits returns an empty string.
  if (text.size() <= row.value.kMaxLength) return std::string();
  char table[kParamTableTextSize] = "";
  GetCtrlAttribute(g_panel, g_control, ATTR_LABEL_TEXT, table, sizeof table);
  // The message names the parameter as "table label: name", or by its name alone when the control
  // has no label.
  const std::string name = table[0] ? std::string(table) + ": " + row.name.str() : row.name.str();
  SetTableCellVal(g_panel, g_control, ValueCell(tableRow - 1), row.value.c_str());
  return TextTooLongMessage(name.c_str(), text, row.value.kMaxLength);
}

// *out is zeroed first, so any refusal leaves 0.
int ParamTable_GetDouble(int key, double* out) {
  if (out == nullptr) return 0;
  *out = 0.0;
  int p = FindRow(key);
  if (p < 0 || !IsType(g_rows[p], "DOUBLE")) return 0;
  GetTableCellVal(g_panel, g_control, ValueCell(p), out);
  return 1;
}

// LIST gives the item position by label, YESNO gives 1 when the shown text contains "yes", and
// STRING is parsed with TextToInt. DOUBLE rows are refused.
int ParamTable_GetInt(int key, int* out) {
  if (out == nullptr) return 0;
  *out = 0;
  int p = FindRow(key);
  if (p < 0) return 0;
  const ModulationParamRow& row = g_rows[p];
  if (IsType(row, "INT")) {
    GetTableCellVal(g_panel, g_control, ValueCell(p), out);
  } else if (IsType(row, "LIST")) {
    *out = RingIndexOf(p, CellText(p));
  } else if (IsType(row, "YESNO")) {
    *out = CellText(p).find("yes") != std::string::npos ? 1 : 0;
  } else if (IsType(row, "STRING")) {
    *out = TextToInt(CellText(p).c_str());
  } else {
    return 0;
  }
  return 1;
}

// out must hold kParamTableTextSize bytes. A DOUBLE row is refused and leaves out empty.
int ParamTable_GetText(int key, char* out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  int p = FindRow(key);
  if (p < 0) return 0;
  const ModulationParamRow& row = g_rows[p];
  if (IsType(row, "INT")) {
    int v = 0;
    GetTableCellVal(g_panel, g_control, ValueCell(p), &v);
    cz::SnprintfC(out, kParamTableTextSize, "%d", v);
  } else if (IsType(row, "STRING") || IsType(row, "LIST") || IsType(row, "YESNO")) {
    cz::CopyText(out, kParamTableTextSize, CellText(p));
  } else {
    return 0;
  }
  return 1;
}

// Unlike the other getters, a refusal leaves *out as it was.
int ParamTable_GetYesNo(int key, int* out) {
  int p = FindRow(key);
  if (p < 0 || out == nullptr || !IsType(g_rows[p], "YESNO")) return 0;
  *out = CellText(p).find("yes") != std::string::npos ? 1 : 0;
  return 1;
}

// A value outside the limits is still written; the recolouring then marks it with the limit
// colour.
int ParamTable_SetDouble(int key, double value) {
  int p = FindRow(key);
  if (p < 0 || !IsType(g_rows[p], "DOUBLE")) return 0;
  SetTableCellVal(g_panel, g_control, ValueCell(p), value);
  ColourByLimits(p);
  return 1;
}

int ParamTable_SetInt(int key, int value) {
  int p = FindRow(key);
  if (p < 0) return 0;
  const ModulationParamRow& row = g_rows[p];
  if (IsType(row, "INT")) {
    SetTableCellVal(g_panel, g_control, ValueCell(p), value);
    ColourByLimits(p);
  } else if (IsType(row, "LIST")) {
    // A negative index is ignored, and an index past the last item leaves the cell as it was.
    if (value >= 0) ShowRingItem(p, value);
  } else if (IsType(row, "YESNO")) {
    // Any value other than 1 shows "no".
    ShowRingItem(p, value == 1 ? 1 : 0);
  } else {
    return 0;
  }
  return 1;
}

int ParamTable_SetString(int key, const char* text) {
  int p = FindRow(key);
  if (p < 0) return 0;
  // The text is first cut to the 63 bytes the buffer holds, then, when max is between 1 and 63, at
  // the length Utf8PrefixLength gives for max. The type is checked only afterwards, so a row that
  // is not a STRING row gets nothing written and returns 0.
  char buf[64] = {0};
  cz::CopyText(buf, sizeof buf, text ? text : "");
  int n = TextToInt(g_rows[p].max.c_str());
  if (n > 0 && n < 64) buf[cz::Utf8PrefixLength(buf, static_cast<std::size_t>(n))] = '\0';
  if (!IsType(g_rows[p], "STRING")) return 0;
  SetTableCellVal(g_panel, g_control, ValueCell(p), buf);
  return 1;
}

int ParamTable_CheckLimits() {
  if (g_rows == nullptr) return 0;
  bool all = true;
  for (int p = 0; p < kModParamRows; ++p) {
    const ModulationParamRow& row = g_rows[p];
    if (row.key == 0 || row.name.empty()) break;
    // The ColourByLimits call comes before && so that every numeric row is still recoloured after
    // a row has already failed.
    if (IsType(row, "DOUBLE") || IsType(row, "INT")) all = ColourByLimits(p) && all;
  }
  return all ? 1 : 0;
}

int ParamTable_SetEditable(int key, int editable) {
  int p = FindRow(key);
  if (p < 0) return 0;
  // Stored in the caller's array, so a later fill from that array keeps the new setting.
  g_rows[p].editable = editable ? 1u : 0u;
  Point cell = ValueCell(p);
  if (editable) {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_MODE, VAL_VALIDATE);
    // The value colour is set even when the value lies outside its limits, until
    // ParamTable_CheckLimits or a numeric setter recolours the cell.
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_TEXT_BGCOLOR, kParamValueColor);
  } else {
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_CELL_MODE, VAL_INDICATOR);
    SetTableCellAttribute(g_panel, g_control, cell, ATTR_TEXT_BGCOLOR, kParamNameColor);
  }
  return 1;
}
