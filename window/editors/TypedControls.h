// The typed-text checks of model/TypedText.h applied to the window's
// controls: a field's whole text, a numeric field outside its range, a
// table cell's name in refusals.
#pragma once

#include <string>

#include "model/TypedText.h"
#include "window/toolkit/UserInterface.h"

// The whole text of a string control or text box, and of a text or ring
// cell of a table, however long: what the user typed is judged whole, never
// a cut of it. "" when the control or cell holds no text (*read, when
// given, then false).
std::string TypedCtrlText(int panel, int control, bool* read = nullptr);
std::string TypedTableCellText(int panel, int table, Point cell, bool* read = nullptr);

// True when the numeric control's value lies outside its range, with
// *message "<label> <value> <unit> lies outside <min> to <max> <unit>."
// (unit may be empty); false, and *message untouched, while it lies within.
bool NumericOutsideRange(int panel, int control, const char* label, const char* unit, std::string* message);
// The same for a field the command uses: a dimmed one is passed over.
bool UsedNumericOutsideRange(int panel, int control, const char* label, const char* unit, std::string* message);

// What refusals call a table cell, as the run-time names it ("Jitter list:
// Value in row 3"); fallback when the table is not there.
std::string TableCellEntryName(int panel, int table, int column, int row, const std::string& fallback);
