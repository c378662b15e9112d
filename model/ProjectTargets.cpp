#include "model/ProjectTargets.h"

#include "model/Log.h"
#include "model/ModelHost.h"
#include "platform/core/CLocale.h"

int ConfirmProjectTarget(const std::string& hostPath, cz::FileKind kind, const std::string& role, bool append) {
  // Nothing there, a file of the kind, or no file at all (a folder, a
  // pipe: the writer refuses it with its own reason).
  if (cz::CheckFileKind(hostPath, kind) != cz::KindCheck::kOther) return 1;
  const char* noun = cz::FileKindNoun(kind);
  const char* act = append ? "added to" : "replaced";
  if (GetModelHost().confirm == nullptr) {
    Log_Message(1, cz::FormatC("*** Cannot write '%s', %s: it is not a %s, and a file the project names that is "
                               "none of Cadenza's is not %s; it is left as it is.",
                               hostPath.c_str(), role.c_str(), noun, act)
                       .c_str());
    return 0;
  }
  const std::string text =
      cz::FormatC("'%s', %s, is not a %s: it may be a file of yours that the project names.\n\n", hostPath.c_str(),
                  role.c_str(), noun) +
      (append ? "Add the report to its end?\nYes adds it; No keeps the file as it is and builds nothing."
              : cz::FormatC("Replace it with the %s?\nYes replaces it; No keeps the file as it is and builds nothing.",
                            noun));
  if (ModelHost_Confirm("File Not Made by Cadenza", text.c_str()) == 1) {
    Log_Message(1, cz::FormatC("'%s' is not a %s: %s, as chosen.", hostPath.c_str(), noun, act).c_str());
    return 1;
  }
  Log_Message(1, cz::FormatC("'%s' is not a %s: kept as it is, nothing built, as chosen.", hostPath.c_str(), noun)
                     .c_str());
  return 0;
}
