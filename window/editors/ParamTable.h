// The typed parameter table: shows an array of ModulationParamRow in a
// two-column table control (name, value), with a value cell whose kind
// follows the row's type: numeric with limits (DOUBLE, INT), text (STRING),
// a "no"/"yes" ring (YESNO) or a ring of the listed items (LIST).
//
// The module remembers the panel, control and the caller's row array (not a
// copy) from the last fill; the caller keeps the array alive. Rows are
// addressed by key; table row n shows array position n - 1. Every operation
// returns 1 for success and 0 for failure and reports nothing else.
#pragma once

#include <string>

#include "model/ModulationTypes.h"

// Buffer size that holds any text a value cell can give back (a STRING
// cell's entry length is at most 255 characters).
inline constexpr int kParamTableTextSize = 256;

// Cell backgrounds.
inline constexpr int kParamNameColor = 0xA0A0A0;    // name cells, read-only values
inline constexpr int kParamValueColor = 0xE0E0E0;   // editable values within limits
inline constexpr int kParamLimitColor = 0xFFFF00;   // numeric values outside limits

int ParamTable_Fill(int panel, int control, ModulationParamRow* rows);
int ParamTable_GetDouble(int key, double* out);
int ParamTable_GetInt(int key, int* out);
int ParamTable_GetText(int key, char* out);  // out holds kParamTableTextSize bytes
int ParamTable_GetYesNo(int key, int* out);
int ParamTable_SetDouble(int key, double value);
int ParamTable_SetInt(int key, int value);
int ParamTable_SetString(int key, const char* text);
int ParamTable_CheckLimits();
// A text typed into the STRING value cell of table row tableRow that the
// row's value text cannot hold whole (it counts bytes, the cell characters):
// the cell shows the stored value again and the result is the refusal for
// the status line, in characters; empty when it fits or is no STRING row.
std::string ParamTable_RefuseUnfitText(int tableRow);
int ParamTable_SetEditable(int key, int editable);

// The modulation parameters' working table (model/ModulationTypes.h)
// and the Pulse Editor's parameter table: the table's fill and caption as
// the model's host calls them, the values read into the working table from
// the table, and shown in it from the working table (1).
void ModParamsWindow_Fill(ModulationParamRow* rows);
void ModParamsWindow_SetCaption(const char* caption);
int ReadModParamTable();
int ShowModParamTable();
