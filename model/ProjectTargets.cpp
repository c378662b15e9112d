#include "model/ProjectTargets.h"

#include <cctype>

#include "model/Log.h"
#include "model/ModelHost.h"
#include "platform/core/CLocale.h"

namespace {

// A name that ends in ".wv" (any case), as every waveform file that goes to
// an instrument is named.
bool NamedAsWaveform(const std::string& hostPath) {
  const std::size_t n = hostPath.size();
  return n > 4 && hostPath[n - 4] != '/' && hostPath[n - 3] == '.' &&
         std::toupper(static_cast<unsigned char>(hostPath[n - 2])) == 'W' &&
         std::toupper(static_cast<unsigned char>(hostPath[n - 1])) == 'V';
}

// A waveform file not there yet under a name no waveform file has: its tags
// carry the project's texts, and a file that other programs read under
// that name (a login's key list, a start-up file) would take them as its
// own. Made only after a Yes, as a file of the user's is replaced.
int ConfirmNewUnderOtherName(const std::string& hostPath, const std::string& role) {
  if (GetModelHost().confirm == nullptr) {
    Log_Message(1, cz::FormatC("*** Cannot write '%s', %s: it is not there and its name does not end in \".wv\", "
                               "and a file the project names under another name than a waveform file's is not "
                               "made; nothing is written.",
                               hostPath.c_str(), role.c_str())
                       .c_str());
    return 0;
  }
  const std::string text = cz::FormatC("'%s', %s, is not there, and its name does not end in \".wv\": other "
                                       "programs may read a file of that name.\n\nMake it as the waveform file?\n"
                                       "Yes makes it; No builds nothing.",
                                       hostPath.c_str(), role.c_str());
  const int yes = ModelHost_Confirm("File Not Made by Cadenza", text.c_str()) == 1;
  Log_Message(1, cz::FormatC(yes ? "'%s' is no waveform file's name: made, as chosen."
                                 : "'%s' is no waveform file's name: nothing built, as chosen.",
                             hostPath.c_str())
                     .c_str());
  return yes;
}

}  // namespace

int ConfirmProjectTarget(const std::string& hostPath, cz::FileKind kind, const std::string& role, bool append) {
  // Nothing there, a file of the kind, or no file at all (a folder, a
  // pipe: the writer refuses it with its own reason).
  const cz::KindCheck check = cz::CheckFileKind(hostPath, kind);
  if (check == cz::KindCheck::kMissing && kind == cz::FileKind::kWaveform && !NamedAsWaveform(hostPath))
    return ConfirmNewUnderOtherName(hostPath, role);
  if (check != cz::KindCheck::kOther) return 1;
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
