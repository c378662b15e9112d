// The modulation parameters' working table as the Pulse Editor's parameter
// table shows it: the table's fill and caption (the model's hooks), and the
// values read from and written back to the table.
#include "window/editors/ParamTable.h"

#include <climits>
#include <cstring>

#include "window/panels/PulsePanelIds.h"
#include "model/ModulationTypes.h"
#include "platform/core/CLocale.h"
#include "window/toolkit/UserInterface.h"

namespace {

// Decimal number at the start of a text; 0 for text that is no number.
double TextToDouble(const char* text) { return cz::StrtodC(text, nullptr); }
// Beyond the int range the value saturates rather than wrapping.
int TextToInt(const char* text) {
  const long v = cz::StrtolC(text, nullptr, 10);
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

bool TypeContains(const ModulationParamRow& row, const char* word) {
  return std::strstr(row.type.c_str(), word) != nullptr;
}

}  // namespace

void ModParamsWindow_Fill(ModulationParamRow* rows) { ParamTable_Fill(P_MOD, P_MOD_TABLE_CONF, rows); }

void ModParamsWindow_SetCaption(const char* caption) {
  if (P_MOD > 0 && P_MOD_TABLE_CONF > 0) SetCtrlAttribute(P_MOD, P_MOD_TABLE_CONF, ATTR_LABEL_TEXT, caption);
}

int ReadModParamTable() {
  for (int r = 0; r < kModParamRows && ModulationParamTable[r].key != 0; ++r) {
    ModulationParamRow& row = ModulationParamTable[r];
    int key = static_cast<int>(row.key);
    if (TypeContains(row, "DOUBLE")) {
      double v = 0.0;
      if (ParamTable_GetDouble(key, &v)) row.value = cz::ExactRealC(v);
    } else if (TypeContains(row, "INT") || TypeContains(row, "YESNO") || TypeContains(row, "LIST")) {
      int v = 0;
      if (ParamTable_GetInt(key, &v)) row.value = cz::FormatC("%d", v);
    } else if (TypeContains(row, "STRING")) {
      char text[kParamTableTextSize] = {0};
      if (ParamTable_GetText(key, text)) row.value = text;
    }
  }
  return 1;
}

int ShowModParamTable() {
  for (int r = 0; r < kModParamRows && ModulationParamTable[r].key != 0; ++r) {
    const ModulationParamRow& row = ModulationParamTable[r];
    int key = static_cast<int>(row.key);
    if (TypeContains(row, "DOUBLE"))
      ParamTable_SetDouble(key, TextToDouble(row.value.c_str()));
    else if (TypeContains(row, "INT") || TypeContains(row, "YESNO") || TypeContains(row, "LIST"))
      ParamTable_SetInt(key, TextToInt(row.value.c_str()));
    else if (TypeContains(row, "STRING"))
      ParamTable_SetString(key, row.value.c_str());
  }
  return 1;
}
