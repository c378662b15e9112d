// The typed-text checks applied to the window's controls.
#include "window/editors/TypedControls.h"

#include <cstring>

#include "platform/core/CLocale.h"
#include "window/toolkit/UserInterface.h"

// Asks for the text's length first, reads into a buffer one byte longer for the terminator, then
// cuts at the first NUL; any failed call gives an empty string and sets *read to false.
std::string TypedCtrlText(int panel, int control, bool* read) {
  int length = 0;
  std::string text;
  bool ok = GetCtrlValStringLength(panel, control, &length) >= 0 && length >= 0;
  if (ok) {
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    ok = GetCtrlVal(panel, control, text.data(), static_cast<int>(text.size())) >= 0;
  }
  if (read != nullptr) *read = ok;
  text.resize(ok ? std::strlen(text.c_str()) : 0);
  return text;
}

// Same two-step read as TypedCtrlText, for one table cell.
std::string TypedTableCellText(int panel, int table, Point cell, bool* read) {
  int length = 0;
  std::string text;
  bool ok = GetTableCellValLength(panel, table, cell, &length) >= 0 && length >= 0;
  if (ok) {
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    ok = GetTableCellVal(panel, table, cell, text.data(), static_cast<int>(text.size())) >= 0;
  }
  if (read != nullptr) *read = ok;
  text.resize(ok ? std::strlen(text.c_str()) : 0);
  return text;
}

// Bounds are inclusive: a value equal to low or high is inside. If any of the three reads fails,
// it returns false, so an unreadable control is never reported. *message is written only when it
// returns true.
bool NumericOutsideRange(int panel, int control, const char* label, const char* unit, std::string* message) {
  double value = 0.0, low = 0.0, high = 0.0;
  if (GetCtrlVal(panel, control, &value) < 0 || GetCtrlAttribute(panel, control, ATTR_MIN_VALUE, &low) < 0 ||
      GetCtrlAttribute(panel, control, ATTR_MAX_VALUE, &high) < 0)
    return false;
  if (value >= low && value <= high) return false;
  // A null or empty unit adds nothing, not even the space.
  const std::string u = unit && unit[0] ? std::string(" ") + unit : std::string();
  *message = cz::FormatC("%s %s%s lies outside %s to %s%s.", label, cz::FixedRealC(value, 0).c_str(), u.c_str(),
                         cz::FixedRealC(low, 0).c_str(), cz::FixedRealC(high, 0).c_str(), u.c_str());
  return true;
}

bool UsedNumericOutsideRange(int panel, int control, const char* label, const char* unit, std::string* message) {
  int dimmed = 0;
  // If this read fails, dimmed stays 0 and the control is checked as used.
  GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed);
  return dimmed == 0 && NumericOutsideRange(panel, control, label, unit, message);
}

// A failed read or an empty entry name both give the fallback.
std::string TableCellEntryName(int panel, int table, int column, int row, const std::string& fallback) {
  char name[256] = "";
  if (GetTableCellAttribute(panel, table, Cell(column, row), ATTR_ENTRY_NAME, name, sizeof name) < 0 || !name[0])
    return fallback;
  return name;
}
