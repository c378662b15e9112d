// The simulated instrument's SCPI commands: IEEE 488.2 common commands, the
// error queue, mass memory, ARB and I/Q generator, routing, RF settings and
// RF lists. Error numbers follow the SCPI standard's error list; 469 is the
// instrument's own "no file matches the pattern" of a catalog query.
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/core/CLocale.h"
#include "tools/cadenza-sim/SimInternal.h"

namespace cz::sim {

namespace {

// Upper-cases byte by byte; the cast to unsigned char keeps bytes above 0x7F from reaching toupper
// as negative values. The string is taken by value, so the caller's text is left as it was.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// First parameter: a quoted string (doubled quotes stand for one) or a bare
// token up to ','. *rest receives what follows the separating comma.
bool FirstParam(const std::string& args, std::string* value, std::string* rest = nullptr) {
  // Trace for " 'a''b' , x": the leading space is skipped, the quote opens, "''" adds one quote,
  // the next quote closes, giving value "a'b"; spaces and the comma are skipped, and *rest is "
  // x", whose space the next call skips.
  std::size_t i = 0;
  while (i < args.size() && std::isspace(static_cast<unsigned char>(args[i]))) ++i;
  // An empty or all-blank text has no parameter. This is what ends the value loop in ReadValues.
  if (i == args.size()) return false;
  value->clear();
  if (args[i] == '\'' || args[i] == '"') {
    const char q = args[i++];
    for (;;) {
      // A quote that is never closed fails the whole parameter, not only what was read of it.
      if (i >= args.size()) return false;
      if (args[i] == q) {
        if (i + 1 < args.size() && args[i + 1] == q) {
          *value += q;
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      *value += args[i++];
    }
  } else {
    while (i < args.size() && args[i] != ',') *value += args[i++];
    while (!value->empty() && std::isspace(static_cast<unsigned char>(value->back()))) value->pop_back();
  }
  while (i < args.size() && std::isspace(static_cast<unsigned char>(args[i]))) ++i;
  // At most one comma is consumed. For ",y" the bare token is empty but the call still succeeds,
  // with value "" and rest "y"; callers must reject the empty value themselves.
  if (i < args.size() && args[i] == ',') ++i;
  if (rest) *rest = args.substr(i);
  return true;
}

// The whole argument, upper-cased, must equal one of the four forms exactly; nothing is trimmed
// here. On failure *on is left untouched.
bool ParseBool(const std::string& args, bool* on) {
  std::string v = Upper(args);
  if (v == "ON" || v == "1") *on = true;
  else if (v == "OFF" || v == "0") *on = false;
  else return false;
  return true;
}

// A number with an optional unit suffix ("1.000000 GHz", "1MHZ", "5.0 ms").
struct UnitRow {
  // The suffix as it stands after upper-casing. A null unit ends a table.
  const char* unit;
  // Multiplier that takes a value in this unit to the base unit (Hz, dBm or s).
  double factor;
};
// Trace: "1.5 GHz" gives 1.5, suffix " GHz" becomes "GHZ", and the result is 1.5 * 1e9 = 1.5e9.
// "5" with no suffix stays 5. "1GHz," fails, because the suffix "GHZ," matches no row. *value is
// written only on success.
bool ParseValue(const std::string& args, const UnitRow* units, double* value) {
  char* end = nullptr;
  double v = cz::StrtodC(args.c_str(), &end);
  // No digits at all fail. So do "INF", "NAN" and overflow such as "1e400", since strtod gives
  // infinity for them.
  if (end == args.c_str() || !std::isfinite(v)) return false;
  std::string unit = Upper(std::string(end));
  while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.front()))) unit.erase(0, 1);
  while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.pop_back();
  if (!unit.empty()) {
    bool found = false;
    // A suffix not in the table fails. With kNoUnits any suffix fails, so a mask or a sample count
    // must be a bare number.
    for (const UnitRow* u = units; u && u->unit; ++u)
      if (unit == u->unit) {
        v *= u->factor;
        found = true;
        break;
      }
    if (!found) return false;
  }
  *value = v;
  return true;
}

// Only these exact spellings count. "M" alone or "SEC" is refused, and "MS" means milliseconds,
// never megaseconds.
const UnitRow kFreqUnits[] = {{"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}, {nullptr, 0}};
const UnitRow kLevelUnits[] = {{"DBM", 1.0}, {nullptr, 0}};
const UnitRow kTimeUnits[] = {{"S", 1.0}, {"MS", 1e-3}, {"US", 1e-6}, {nullptr, 0}};
const UnitRow kNoUnits[] = {{nullptr, 0}};

// Up to 15 significant digits, so stored values read back without binary noise: 1e9 gives
// "1000000000", 0.0025 gives "0.0025".
std::string Number(double v) { return cz::FormatC("%.15g", v); }

// The text of an SCPI string response: every double quote doubled.
std::string DoubledQuotes(const std::string& text) {
  // `a"b` becomes `a""b`. Single quotes pass unchanged, and the caller adds the enclosing double
  // quotes.
  std::string out;
  for (char ch : text) {
    out.push_back(ch);
    if (ch == '"') out.push_back('"');
  }
  return out;
}

}  // namespace

// Exported wrapper that lets the simulator's other files use the file-local parser.
bool SimFirstParam(const std::string& args, std::string* value, std::string* rest) {
  return FirstParam(args, value, rest);
}
std::string SimUpper(std::string s) { return Upper(std::move(s)); }
// Shares the frequency unit table with FREQuency but checks no range; the caller decides what
// values are allowed.
bool SimParseFrequency(const std::string& args, double* hz) { return ParseValue(args, kFreqUnits, hz); }

// Pattern notation: upper-case letters are the short form, the whole word the
// long form, '#' allows a numeric suffix, "[...]" marks an optional node and a
// trailing '?' a query.
const SimInstrument::CommandRow SimInstrument::kCommands[] = {
    {"*IDN?", &SimInstrument::CmdIdn},
    {"*OPT?", &SimInstrument::CmdOpt},
    {"*OPC?", &SimInstrument::CmdOpcQuery},
    {"*OPC", &SimInstrument::CmdNothing},
    {"*WAI", &SimInstrument::CmdNothing},
    {"*RST", &SimInstrument::CmdRst},
    {"*CLS", &SimInstrument::CmdCls},
    {"*ESR?", &SimInstrument::CmdEsrQuery},
    {"*STB?", &SimInstrument::CmdStbQuery},
    {"*ESE", &SimInstrument::CmdEse},
    {"*ESE?", &SimInstrument::CmdEseQuery},
    {"*SRE", &SimInstrument::CmdSre},
    {"*SRE?", &SimInstrument::CmdSreQuery},
    {"SYSTem:ERRor[:NEXT]?", &SimInstrument::CmdSystErr},
    {"SYSTem:COMMunicate:GPIB:LTERminator", &SimInstrument::CmdGpibLter},
    {"MMEMory:MSIS", &SimInstrument::CmdMsis},
    {"MMEMory:MSIS?", &SimInstrument::CmdMsisQuery},
    {"MMEMory:CDIRectory", &SimInstrument::CmdCdir},
    {"MMEMory:CDIRectory?", &SimInstrument::CmdCdirQuery},
    {"MMEMory:MDIRectory", &SimInstrument::CmdMdir},
    {"MMEMory:RDIRectory", &SimInstrument::CmdRdir},
    {"MMEMory:DELete", &SimInstrument::CmdDelete},
    {"MMEMory:CATalog?", &SimInstrument::CmdCatalog},
    {"MMEMory:CATalog:LENGth?", &SimInstrument::CmdCatalogLength},
    {"MMEMory:DCATalog?", &SimInstrument::CmdDirCatalog},
    {"MMEMory:DCATalog:LENGth?", &SimInstrument::CmdDirCatalogLength},
    {"MMEMory:DATA", &SimInstrument::CmdData},
    {"MMEMory:DATA?", &SimInstrument::CmdDataQuery},
    {"[SOURce#]:PRESet", &SimInstrument::CmdPreset},
    {"[SOURce#]:WAVeform:SELect", &SimInstrument::CmdWaveSelect},
    {"[SOURce#]:WAVeform:SELect?", &SimInstrument::CmdWaveSelectQuery},
    {"[SOURce#]:STATe", &SimInstrument::CmdIqGenState},
    {"[SOURce#]:STATe?", &SimInstrument::CmdIqGenStateQuery},
    {"[SOURce#]:BB:ARBitrary:PRESet", &SimInstrument::CmdArbPreset},
    {"[SOURce#]:BB:ARBitrary:WAVeform:SELect", &SimInstrument::CmdArbWaveSelect},
    {"[SOURce#]:BB:ARBitrary:WAVeform:SELect?", &SimInstrument::CmdArbWaveSelectQuery},
    {"[SOURce#]:BB:ARBitrary:STATe", &SimInstrument::CmdArbState},
    {"[SOURce#]:BB:ARBitrary:STATe?", &SimInstrument::CmdArbStateQuery},
    {"[SOURce#]:BB:ARBitrary:TSIGnal:SINE:FREQuency", &SimInstrument::CmdSineFreq},
    {"[SOURce#]:BB:ARBitrary:TSIGnal:SINE:SAMPles", &SimInstrument::CmdSineSamples},
    {"[SOURce#]:BB:ARBitrary:TSIGnal:SINE:CREate", &SimInstrument::CmdSineCreate},
    {"[SOURce#]:BB:ROUTe", &SimInstrument::CmdRoute},
    {"[SOURce#]:BB:ROUTe?", &SimInstrument::CmdRouteQuery},
    {"[SOURce#]:IQ:OUTPut[:STATe]", &SimInstrument::CmdIqOutState},
    {"[SOURce#]:IQ:OUTPut[:STATe]?", &SimInstrument::CmdIqOutStateQuery},
    {"[SOURce#]:FREQuency:MODE", &SimInstrument::CmdFreqMode},
    {"[SOURce#]:FREQuency:MODE?", &SimInstrument::CmdFreqModeQuery},
    {"[SOURce#]:FREQuency[:CW]", &SimInstrument::CmdFreq},
    {"[SOURce#]:FREQuency[:CW]?", &SimInstrument::CmdFreqQuery},
    {"[SOURce#]:POWer[:LEVel]", &SimInstrument::CmdPower},
    {"[SOURce#]:POWer[:LEVel]?", &SimInstrument::CmdPowerQuery},
    {"OUTPut#[:STATe]", &SimInstrument::CmdOutput},
    {"OUTPut#[:STATe]?", &SimInstrument::CmdOutputQuery},
    {"[SOURce#]:LIST:SELect", &SimInstrument::CmdListSelect},
    {"[SOURce#]:LIST:SELect?", &SimInstrument::CmdListSelectQuery},
    {"[SOURce#]:LIST:FREQuency", &SimInstrument::CmdListFreq},
    {"[SOURce#]:LIST:FREQuency?", &SimInstrument::CmdListFreqQuery},
    {"[SOURce#]:LIST:POWer", &SimInstrument::CmdListPower},
    {"[SOURce#]:LIST:POWer?", &SimInstrument::CmdListPowerQuery},
    {"[SOURce#]:LIST:DWELl", &SimInstrument::CmdListDwell},
    {"[SOURce#]:LIST:DWELl?", &SimInstrument::CmdListDwellQuery},
    {"[SOURce#]:LIST:MODE", &SimInstrument::CmdListMode},
    {"[SOURce#]:LIST:MODE?", &SimInstrument::CmdListModeQuery},
    {"[SOURce#]:LIST:TRIGger:SOURce", &SimInstrument::CmdListTrigSource},
    {"[SOURce#]:LIST:LEARn", &SimInstrument::CmdListLearn},
    {"[SOURce#]:LIST:TRIGger:EXECute", &SimInstrument::CmdListTrigExec},
    {"STATus:OPERation:CONDition?", &SimInstrument::CmdOperCond},
    {"CALibration#:IQModulator:LOCal?", &SimInstrument::CmdIqmLocal},
    {"[SOURce#]:OUTPut:ANALog:BALanced:BIAS:STATe", &SimInstrument::CmdBiasState},
    {"DIAGnostic#:POINt?", &SimInstrument::CmdDiagPoint},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CONFigure:SELect", &SimInstrument::CmdMswConfSelect},
    {"[SOURce#]:BB:ARBitrary:WSEGment:SEQuence:SELect", &SimInstrument::CmdMswSeqSelect},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CONFigure:LEVel:MODE", &SimInstrument::CmdMswLevelMode},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CONFigure:CLOCk:MODE", &SimInstrument::CmdMswClockMode},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CONFigure:CLOCk", &SimInstrument::CmdMswClock},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CONFigure:OFILe", &SimInstrument::CmdMswOutputFile},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CONFigure:COMMent", &SimInstrument::CmdMswComment},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CONFigure:SEGMent:APPend", &SimInstrument::CmdMswSegmentAppend},
    {"[SOURce#]:BB:ARBitrary:WSEGment:SEQuence:APPend", &SimInstrument::CmdMswSeqAppend},
    {"[SOURce#]:BB:ARBitrary:WSEGment:CLOad", &SimInstrument::CmdMswCreate},
    {"[SOURce#]:BB:PROGress:MCODer:ARBitrary:WSEGment?", &SimInstrument::CmdMswProgressQuery},
    {"[SOURce#]:BB:ARBitrary:SEQuence", &SimInstrument::CmdMswSequenceMode},
    {"[SOURce#]:BB:ARBitrary:TRIGger:SMODe", &SimInstrument::CmdMswSegmentMode},
    {"[SOURce#]:BB:ARBitrary:TRIGger:SOURce", &SimInstrument::CmdMswTrigSource},
    {"[SOURce#]:BB:ARBitrary:WSEGment:NEXT", &SimInstrument::CmdMswNext},
    {"[SOURce#]:BB:ARBitrary:TRIGger:ARM:EXECute", &SimInstrument::CmdMswArm},
    {"[SOURce#]:BB:ARBitrary:TRIGger:EXTernal:DELay", &SimInstrument::CmdMswDelay},
    {"[SOURce#]:BB:ARBitrary:TRIGger:RMODe?", &SimInstrument::CmdMswRunModeQuery},
    {"[SOURce#]:BB:ARBitrary:TRIGger:EXECute", &SimInstrument::CmdMswTrigger},
    {"[SOURce#]:BB:ARBitrary:WSEGment?", &SimInstrument::CmdMswSegmentQuery},
    {nullptr, nullptr},
};

// ---- common commands and error queue ------------------------------------------

void SimInstrument::CmdIdn(Context& c) {
  // The four comma-separated fields of the identification reply, in this order: maker, model,
  // serial number, firmware.
  c.reply = "Torvane," + config_.model + "," + config_.serial + "," + config_.firmware;
  c.hasReply = true;
}

void SimInstrument::CmdOpt(Context& c) {
  c.reply = config_.options;
  c.hasReply = true;
}

void SimInstrument::CmdOpcQuery(Context& c) {
  // Answers "1" at once unless the kOpcZero fault is set to fire for this message, in which case
  // it answers "0".
  c.reply = FaultFires(SimFaultKind::kOpcZero, c.msg.text) ? "0" : "1";
  c.hasReply = true;
}

// *OPC and *WAI are accepted and change nothing.
void SimInstrument::CmdNothing(Context&) {}

void SimInstrument::CmdRst(Context&) { Reset(); }

void SimInstrument::CmdCls(Context&) {
  // Only the error queue and the event status register are cleared. The enable masks ese_ and sre_
  // keep their values.
  errors_.clear();
  esr_ = 0;
}

void SimInstrument::CmdStbQuery(Context& c) {
  // Status byte as seen by the asking connection.
  c.reply = FormatC("%u", unsigned(StatusOf(c.conn)));
  c.hasReply = true;
}

void SimInstrument::CmdEsrQuery(Context& c) {
  c.reply = FormatC("%u", unsigned(esr_));
  c.hasReply = true;
  // Reading the register clears it, after its value has been put into the reply.
  esr_ = 0;
}

namespace {

// An enable mask of "*ESE"/"*SRE": an integer 0..255 (a decimal fraction is
// rounded, as IEEE 488.2 numeric parameters are).
bool ParseMask(const std::string& args, uint8_t* mask, const char** error) {
  // Rounding comes before the range check: "12.6" gives 13, "255.4" gives 255, "255.5" gives 256
  // and a range error, and "-0.4" gives -0, which passes as 0. *mask is written only on success.
  if (args.empty()) {
    *error = kErrMissing;
    return false;
  }
  double v = 0;
  if (!ParseValue(args, kNoUnits, &v)) {
    *error = kErrIllegal;
    return false;
  }
  v = std::round(v);
  if (v < 0 || v > 255) {
    *error = kErrRange;
    return false;
  }
  *mask = static_cast<uint8_t>(v);
  return true;
}

}  // namespace

void SimInstrument::CmdEse(Context& c) {
  const char* error = nullptr;
  // Written straight into ese_; a rejected value leaves the old mask in place.
  if (!ParseMask(c.args, &ese_, &error)) QueueError(error);
}

void SimInstrument::CmdEseQuery(Context& c) {
  c.reply = FormatC("%u", unsigned(ese_));
  c.hasReply = true;
}

void SimInstrument::CmdSre(Context& c) {
  const char* error = nullptr;
  uint8_t mask = 0;
  if (!ParseMask(c.args, &mask, &error)) return QueueError(error);
  // 0xBF clears bit 6 (value 64): "*SRE 255" stores 191.
  sre_ = mask & 0xBF;  // the summary bit itself cannot be enabled
}

void SimInstrument::CmdSreQuery(Context& c) {
  c.reply = FormatC("%u", unsigned(sre_));
  c.hasReply = true;
}

void SimInstrument::CmdSystErr(Context& c) {
  // Errors come out oldest first, one per query; an empty queue answers the standard no-error
  // entry.
  c.hasReply = true;
  if (errors_.empty()) {
    c.reply = "0,\"No error\"";
    return;
  }
  c.reply = errors_.front();
  errors_.pop_front();
}

void SimInstrument::CmdGpibLter(Context& c) {
  // The terminator setting is validated but not stored.
  std::string v = Upper(c.args);
  if (v != "EOI" && v != "STAN" && v != "STANDARD") QueueError(kErrIllegal);
}

// ---- mass memory ---------------------------------------------------------------

bool SimInstrument::PathArgument(Context& c, std::string* key) {
  // Every failure queues exactly one error, so a caller only has to return. Control characters are
  // refused with -257 before any lookup is tried.
  std::string path;
  if (!FirstParam(c.args, &path)) {
    QueueError(kErrMissing);
    return false;
  }
  for (unsigned char ch : path)
    if (ch < 0x20) {
      QueueError("-257,\"File name error\"");
      return false;
    }
  if (!fs_->Resolve(path, key)) {
    QueueError(kErrNotFound);
    return false;
  }
  return true;
}

void SimInstrument::CmdMsis(Context& c) {
  std::string drive;
  // A missing drive argument is a missing-parameter error.
  if (!FirstParam(c.args, &drive)) return QueueError(kErrMissing);
  std::string key;
  // A bare drive such as "D:" gets a backslash added so that it resolves to that drive's root. The
  // result must be a directory.
  if (!fs_->Resolve(drive.size() == 2 && drive[1] == ':' ? drive + "\\" : drive, &key) || !fs_->IsDir(key))
    return QueueError(kErrNotFound);
  fs_->SetCwd(key);
}

void SimInstrument::CmdMsisQuery(Context& c) {
  const std::string& cwd = fs_->Cwd();
  // A drive-style working directory answers its drive, e.g. "D:\waves" gives "D:"; any other form
  // answers "/".
  c.reply = "\"" + (cwd.size() >= 2 && cwd[1] == ':' ? cwd.substr(0, 2) : std::string("/")) + "\"";
  c.hasReply = true;
}

void SimInstrument::CmdCdir(Context& c) {
  // No argument returns to the default directory rather than being an error.
  if (c.args.empty()) return fs_->SetCwd(defaultDir_);
  std::string key;
  if (!PathArgument(c, &key)) return;
  if (!fs_->IsDir(key)) return QueueError(kErrNotFound);
  fs_->SetCwd(key);
}

void SimInstrument::CmdCdirQuery(Context& c) {
  // Quotes inside the displayed path are doubled so the quoted string reply stays well formed.
  c.reply = "\"" + DoubledQuotes(SimFileSystem::Display(fs_->Cwd())) + "\"";
  c.hasReply = true;
}

void SimInstrument::CmdMdir(Context& c) {
  std::string key;
  // A bad path has already queued its own error; only a failed MakeDir adds the storage error.
  if (PathArgument(c, &key) && !fs_->MakeDir(key)) QueueError(kErrStorage);
}

void SimInstrument::CmdRdir(Context& c) {
  std::string key;
  if (PathArgument(c, &key) && !fs_->RemoveDir(key)) QueueError(kErrStorage);
}

void SimInstrument::CmdDelete(Context& c) {
  std::string key;
  // A failed delete is reported as not found, not as a storage error.
  if (PathArgument(c, &key) && !fs_->Delete(key)) QueueError(kErrNotFound);
}

// The directory and name pattern a catalog query addresses: no argument is
// the current directory, a directory is listed whole, anything else is a
// directory part and a pattern ("D:\waves\*.wv").
bool SimInstrument::ListTarget(Context& c, std::string* key, std::string* pattern) {
  *pattern = "*";
  // Trace: "D:\waves\*.wv" is not a directory, so the key is "D:\waves" and the pattern is "*.wv".
  if (c.args.empty()) {
    *key = fs_->Cwd();
    return true;
  }
  std::string full;
  if (!PathArgument(c, &full)) return false;
  if (fs_->IsDir(full)) {
    *key = full;
    return true;
  }
  *key = SimFileSystem::Parent(full);
  *pattern = SimFileSystem::BaseName(full);
  // As on the instruments' drive-style file systems, "*.*" also matches a
  // name without a dot.
  if (*pattern == "*.*") *pattern = "*";
  // The directory part of a pattern must exist, or the query fails with not found.
  if (!fs_->IsDir(*key)) {
    QueueError(kErrNotFound);
    return false;
  }
  return true;
}

void SimInstrument::CmdCatalog(Context& c) {
  std::string key, pattern;
  // The used and free byte counts are always answered, even when the target fails and an error is
  // queued.
  c.hasReply = true;
  c.reply = FormatC("%llu,%llu", static_cast<unsigned long long>(fs_->UsedBytes()),
                    static_cast<unsigned long long>(fs_->FreeBytes()));
  if (!ListTarget(c, &key, &pattern)) return;
  // The filler entries of a long catalog come first, so the real entries
  // stand at its end, beyond any fixed-size read of the reply.
  SimFault* f = nullptr;
  // With a fault value of 3, the entries "filler_000000.bin" to "filler_000002.bin" come before
  // the real ones. Fillers do not count as matches.
  if (FaultFires(SimFaultKind::kLongCatalog, c.msg.text, &f))
    for (int64_t i = 0; i < f->value; ++i) c.reply += FormatC(",\"filler_%06lld.bin,BIN,0\"", static_cast<long long>(i));
  int listed = 0;
  for (const SimDirEntry& e : fs_->List(key)) {
    // Matching is left entirely to SimGlobMatch.
    if (!SimGlobMatch(pattern, e.name)) continue;
    // Each entry is "name,DIR|BIN,size", quoted, with quotes in the name doubled.
    c.reply += FormatC(",\"%s,%s,%llu\"", DoubledQuotes(e.name).c_str(), e.isDir ? "DIR" : "BIN",
                       static_cast<unsigned long long>(e.size));
    ++listed;
  }
  // No matching entry queues error 469, yet the reply with the byte counts still goes out.
  if (listed == 0) QueueError(kErrNoMatch);
}

void SimInstrument::CmdCatalogLength(Context& c) {
  std::string key, pattern;
  c.hasReply = true;
  // A failed target answers "0"; unlike CATalog?, zero matches queue no error.
  c.reply = "0";
  if (!ListTarget(c, &key, &pattern)) return;
  int n = 0;
  for (const SimDirEntry& e : fs_->List(key))
    if (SimGlobMatch(pattern, e.name)) ++n;
  c.reply = FormatC("%d", n);
}

void SimInstrument::CmdDirCatalog(Context& c) {
  std::string key, pattern;
  c.hasReply = true;
  // Directories only; the pattern from ListTarget is ignored. With none, the reply is an empty
  // string, with no quotes and no error.
  if (!ListTarget(c, &key, &pattern)) return;
  for (const SimDirEntry& e : fs_->List(key))
    if (e.isDir) c.reply += (c.reply.empty() ? "\"" : ",\"") + DoubledQuotes(e.name) + "\"";
}

void SimInstrument::CmdDirCatalogLength(Context& c) {
  std::string key, pattern;
  c.hasReply = true;
  c.reply = "0";
  if (!ListTarget(c, &key, &pattern)) return;
  int n = 0;
  // Counts directories only, again without the pattern.
  for (const SimDirEntry& e : fs_->List(key))
    if (e.isDir) ++n;
  c.reply = FormatC("%d", n);
}

void SimInstrument::CmdData(Context& c) {
  std::string key;
  if (!PathArgument(c, &key)) return;
  // Blocks are taken from the message in order through the shared cursor, so two block commands in
  // one message get the first and second block. A missing block or one shorter than its header
  // declared is a block error.
  if (*c.blockCursor >= c.msg.blocks.size()) return QueueError(kErrBlock);
  Block& b = c.msg.blocks[(*c.blockCursor)++];
  if (b.data.size() != b.declared) return QueueError(kErrBlock);
  // The file's parent directory must already exist; the write makes no directories.
  if (!fs_->IsDir(SimFileSystem::Parent(key))) return QueueError(kErrNotFound);
  // The block is this unit's alone: its bytes become the file's without a copy.
  if (!fs_->WriteFile(key, std::move(b.data))) QueueError(kErrStorage);
}

void SimInstrument::CmdDataQuery(Context& c) {
  std::string key;
  if (!PathArgument(c, &key)) return;
  // A missing file or a directory path answers nothing and queues not found.
  const std::string* data = fs_->ReadFile(key);
  if (!data) return QueueError(kErrNotFound);
  // Definite-length block header: "#", the number of digits, then the length. A 1234-byte file
  // gives "#41234" followed by its bytes.
  const std::string len = FormatC("%llu", static_cast<unsigned long long>(data->size()));
  SimFault* f = nullptr;
  if (FaultFires(SimFaultKind::kBadBlock, c.msg.text)) {
    // "#0" is the indefinite-length form, followed by the whole data with no count.
    c.reply = "#0" + *data;
  } else if (FaultFires(SimFaultKind::kShortBlock, c.msg.text, &f)) {
    // The header still declares the full length while f->value bytes are left off the end: 100
    // bytes with value 10 give "#3100" and 90 bytes. A value of 100 or more sends no data at all.
    std::size_t keep = data->size() > uint64_t(f->value) ? data->size() - std::size_t(f->value) : 0;
    c.reply = FormatC("#%zu", len.size()) + len + data->substr(0, keep);
  } else {
    c.reply = FormatC("#%zu", len.size()) + len;
    // One reservation up front, so appending a large file does not regrow the reply string.
    c.reply.reserve(c.reply.size() + data->size() + 1);
    c.reply.append(*data);
  }
  c.hasReply = true;
}

// ---- baseband: I/Q generator and ARB -------------------------------------------

void SimInstrument::CmdPreset(Context& c) { PathOf(c) = SimPathState(); }

// The short SELect and STATe forms act on the same path state as their ARB counterparts.
void SimInstrument::CmdWaveSelect(Context& c) { CmdArbWaveSelect(c); }

void SimInstrument::CmdWaveSelectQuery(Context& c) { CmdArbWaveSelectQuery(c); }

void SimInstrument::CmdIqGenState(Context& c) { CmdArbState(c); }

void SimInstrument::CmdIqGenStateQuery(Context& c) { CmdArbStateQuery(c); }

void SimInstrument::CmdArbPreset(Context& c) {
  // Only the ARB and sine fields are reset. Route, I/Q and RF settings of the path stay as they
  // were.
  SimPathState& p = PathOf(c);
  p.arbWaveform.clear();
  p.arbState = false;
  p.sineFreqHz = 0.0;
  p.sineSamples = 0;
  p.sineCreated = false;
}

void SimInstrument::CmdArbWaveSelect(Context& c) {
  std::string key;
  if (!PathArgument(c, &key)) return;
  if (!fs_->IsFile(key)) return QueueError(kErrNotFound);
  // Selecting a file clears the created sine, and CmdSineCreate clears the selected file, so each
  // replaces the other as the ARB's source.
  PathOf(c).arbWaveform = key;
  PathOf(c).sineCreated = false;
}

void SimInstrument::CmdArbWaveSelectQuery(Context& c) {
  const std::string& w = PathOf(c).arbWaveform;
  // No selection answers an empty quoted string.
  c.reply = "\"" + (w.empty() ? std::string() : SimFileSystem::Display(w)) + "\"";
  c.hasReply = true;
}

void SimInstrument::CmdArbState(Context& c) {
  bool on = false;
  if (!ParseBool(c.args, &on)) return QueueError(kErrIllegal);
  SimPathState& p = PathOf(c);
  // Turning the ARB on needs a selected file or a created sine. Turning it off is always allowed.
  if (on && p.arbWaveform.empty() && !p.sineCreated) return QueueError(kErrConflict);
  p.arbState = on;
  SimFault* f = nullptr;
  // With a fault value of 3, the next three STATus:OPERation:CONDition? polls answer "2", and
  // later ones answer "0".
  if (on && FaultFires(SimFaultKind::kBusy, c.msg.text, &f)) busyPolls_ = static_cast<int>(f->value);
}

void SimInstrument::CmdArbStateQuery(Context& c) {
  c.reply = PathOf(c).arbState ? "1" : "0";
  c.hasReply = true;
}

void SimInstrument::CmdSineFreq(Context& c) {
  double v = 0;
  // Zero or a negative frequency is an illegal parameter, not a range error.
  if (!ParseValue(c.args, kFreqUnits, &v) || v <= 0) return QueueError(kErrIllegal);
  PathOf(c).sineFreqHz = v;
}

void SimInstrument::CmdSineSamples(Context& c) {
  double v = 0;
  // Must be a whole number of at least 1: "64" is taken, while "1.5" and "0" are refused.
  if (!ParseValue(c.args, kNoUnits, &v) || v < 1 || v != std::floor(v)) return QueueError(kErrIllegal);
  PathOf(c).sineSamples = static_cast<int>(v);
}

void SimInstrument::CmdSineCreate(Context& c) {
  SimPathState& p = PathOf(c);
  // Frequency and sample count must both be set before CREate; their order does not matter.
  if (p.sineFreqHz <= 0 || p.sineSamples <= 0) return QueueError(kErrConflict);
  p.sineCreated = true;
  p.arbWaveform.clear();
}

void SimInstrument::CmdRoute(Context& c) {
  std::string v = Upper(c.args);
  // Stored upper-cased, so "ab" is queried back as "AB".
  if (v != "A" && v != "B" && v != "AB") return QueueError(kErrIllegal);
  PathOf(c).route = v;
}

void SimInstrument::CmdRouteQuery(Context& c) {
  c.reply = PathOf(c).route;
  c.hasReply = true;
}

void SimInstrument::CmdIqOutState(Context& c) {
  bool on = false;
  if (!ParseBool(c.args, &on)) return QueueError(kErrIllegal);
  PathOf(c).iqState = on;
}

void SimInstrument::CmdIqOutStateQuery(Context& c) {
  c.reply = PathOf(c).iqState ? "1" : "0";
  c.hasReply = true;
}

// ---- RF ------------------------------------------------------------------------

void SimInstrument::CmdFreq(Context& c) {
  double v = 0;
  if (!ParseValue(c.args, kFreqUnits, &v)) return QueueError(kErrIllegal);
  // The range check applies after unit scaling: "8 kHz" is 8000 Hz and a range error, while "abc"
  // is an illegal parameter. Both ends, 9 kHz and 44 GHz, are allowed.
  if (v < 9e3 || v > 44e9) return QueueError(kErrRange);
  PathOf(c).freqHz = v;
}

void SimInstrument::CmdFreqQuery(Context& c) {
  c.reply = Number(PathOf(c).freqHz);
  c.hasReply = true;
}

void SimInstrument::CmdFreqMode(Context& c) {
  std::string v = Upper(c.args);
  // FIX and FIXED are stored as CW, so the query always answers "CW" for them.
  if (v == "FIX" || v == "FIXED") v = "CW";
  if (v != "CW" && v != "LIST") return QueueError(kErrIllegal);
  PathOf(c).freqMode = v;
}

void SimInstrument::CmdFreqModeQuery(Context& c) {
  c.reply = PathOf(c).freqMode;
  c.hasReply = true;
}

void SimInstrument::CmdPower(Context& c) {
  double v = 0;
  if (!ParseValue(c.args, kLevelUnits, &v)) return QueueError(kErrIllegal);
  // Allowed from -145 to 30 dBm inclusive; "DBM" is the only suffix accepted.
  if (v < -145.0 || v > 30.0) return QueueError(kErrRange);
  PathOf(c).levelDbm = v;
}

void SimInstrument::CmdPowerQuery(Context& c) {
  c.reply = Number(PathOf(c).levelDbm);
  c.hasReply = true;
}

void SimInstrument::CmdOutput(Context& c) {
  bool on = false;
  if (!ParseBool(c.args, &on)) return QueueError(kErrIllegal);
  PathOf(c).rfOutput = on;
}

void SimInstrument::CmdOutputQuery(Context& c) {
  c.reply = PathOf(c).rfOutput ? "1" : "0";
  c.hasReply = true;
}

// ---- RF lists ------------------------------------------------------------------

// The list file holds the frequencies and then the levels as float64 values.
void SimInstrument::StoreListFile(const std::string& key) {
  // The file holds all frequencies and then all levels, with no counts: 3 of each give 48 bytes in
  // the host's byte order. Indexing with [] makes an empty list if the key is new.
  const SimRfList& l = lists_[key];
  std::string data;
  for (double f : l.freqHz) data.append(reinterpret_cast<const char*>(&f), sizeof f);
  for (double v : l.levelDbm) data.append(reinterpret_cast<const char*>(&v), sizeof v);
  fs_->WriteFile(key, std::move(data));
}

// Values as a block of little-endian float64 or as a comma-separated list.
bool SimInstrument::ReadValues(Context& c, std::vector<double>* values) {
  values->clear();
  // A leading '#' selects the block form; any other text is read as a comma list.
  if (!c.args.empty() && c.args[0] == '#') {
    if (*c.blockCursor >= c.msg.blocks.size()) return false;
    const Block& b = c.msg.blocks[(*c.blockCursor)++];
    // The block must be complete and a whole number of 8-byte values: 24 bytes give three values,
    // 20 bytes fail.
    if (b.data.size() != b.declared || b.data.size() % 8 != 0) return false;
    for (std::size_t i = 0; i < b.data.size(); i += 8) {
      double v;
      std::memcpy(&v, b.data.data() + i, 8);  // the simulator runs on little-endian hosts
      values->push_back(v);
    }
    return true;
  }
  std::string rest = c.args, item;
  // "1e9, 2e9" gives {1e9, 2e9}. Units are not allowed here: "1GHz" fails on its trailing text,
  // and so does an empty item.
  while (FirstParam(rest, &item, &rest)) {
    char* end = nullptr;
    double v = cz::StrtodC(item.c_str(), &end);
    if (end == item.c_str() || *end) return false;
    values->push_back(v);
  }
  // A list with no values is refused.
  return !values->empty();
}

void SimInstrument::CmdListSelect(Context& c) {
  std::string key;
  if (!PathArgument(c, &key)) return;
  // The parent must be a directory and the key itself must not be one.
  if (!fs_->IsDir(SimFileSystem::Parent(key)) || fs_->IsDir(key)) return QueueError(kErrNotFound);
  if (!lists_.count(key)) {
    lists_[key] = SimRfList();
    // A file already at that path is left as it is, while the list in memory starts empty.
    if (!fs_->IsFile(key)) StoreListFile(key);
  }
  PathOf(c).listSelected = key;
}

void SimInstrument::CmdListSelectQuery(Context& c) {
  c.reply = "\"" + SimFileSystem::Display(PathOf(c).listSelected) + "\"";
  c.hasReply = true;
}

void SimInstrument::CmdListFreq(Context& c) {
  std::vector<double> v;
  const std::string key = PathOf(c).listSelected;
  // The block is taken off the message before the selection is checked, so a block command that
  // follows still gets its own block.
  if (!ReadValues(c, &v)) return QueueError(kErrBlock);
  if (key.empty()) return QueueError(kErrConflict);
  // Replaces the whole frequency column and rewrites the file with both columns.
  lists_[key].freqHz = v;
  StoreListFile(key);
}

void SimInstrument::CmdListPower(Context& c) {
  std::vector<double> v;
  const std::string key = PathOf(c).listSelected;
  if (!ReadValues(c, &v)) return QueueError(kErrBlock);
  if (key.empty()) return QueueError(kErrConflict);
  lists_[key].levelDbm = v;
  StoreListFile(key);
}

void SimInstrument::CmdListFreqQuery(Context& c) {
  c.hasReply = true;
  // Values are joined by commas; an empty list answers an empty reply.
  for (double v : lists_[PathOf(c).listSelected].freqHz) c.reply += (c.reply.empty() ? "" : ",") + Number(v);
}

void SimInstrument::CmdListPowerQuery(Context& c) {
  c.hasReply = true;
  for (double v : lists_[PathOf(c).listSelected].levelDbm) c.reply += (c.reply.empty() ? "" : ",") + Number(v);
}

void SimInstrument::CmdListDwell(Context& c) {
  double v = 0;
  if (!ParseValue(c.args, kTimeUnits, &v)) return QueueError(kErrIllegal);
  // Allowed up to 100 s inclusive, but not 0: "5 ms" gives 0.005.
  if (v <= 0 || v > 100.0) return QueueError(kErrRange);
  PathOf(c).listDwellS = v;
}

void SimInstrument::CmdListDwellQuery(Context& c) {
  c.reply = Number(PathOf(c).listDwellS);
  c.hasReply = true;
}

void SimInstrument::CmdListMode(Context& c) {
  std::string v = Upper(c.args);
  if (v != "AUTO" && v != "STEP") return QueueError(kErrIllegal);
  PathOf(c).listMode = v;
}

void SimInstrument::CmdListModeQuery(Context& c) {
  c.reply = PathOf(c).listMode;
  c.hasReply = true;
}

void SimInstrument::CmdListTrigSource(Context& c) {
  std::string v = Upper(c.args);
  // Stored as given after upper-casing, so "SING" and "SINGLE" remain different texts in the path
  // state.
  if (v != "AUTO" && v != "SING" && v != "SINGLE" && v != "EXT" && v != "EXTERNAL") return QueueError(kErrIllegal);
  PathOf(c).listTrigSource = v;
}

void SimInstrument::CmdListLearn(Context& c) {
  SimPathState& p = PathOf(c);
  auto it = lists_.find(p.listSelected);
  // Learning needs a selected list with at least one frequency and exactly as many levels as
  // frequencies.
  if (it == lists_.end() || it->second.freqHz.empty() || it->second.freqHz.size() != it->second.levelDbm.size())
    return QueueError(kErrConflict);
  p.listLearned = true;
}

// Counts trigger events with no check of list state.
void SimInstrument::CmdListTrigExec(Context& c) { ++PathOf(c).listTriggered; }

// ---- status, calibration, diagnostics -----------------------------------------

void SimInstrument::CmdOperCond(Context& c) {
  c.hasReply = true;
  // Counts down the busy polls armed by CmdArbState's kBusy fault.
  if (busyPolls_ > 0) {
    --busyPolls_;
    c.reply = "2";  // bit 1: the ARB is still starting
    return;
  }
  c.reply = "0";
}

void SimInstrument::CmdIqmLocal(Context& c) {
  c.reply = "0";  // adjustment passed
  c.hasReply = true;
}

void SimInstrument::CmdBiasState(Context& c) {
  bool on = false;
  // The value is only validated; nothing is stored.
  if (!ParseBool(c.args, &on)) QueueError(kErrIllegal);
}

void SimInstrument::CmdDiagPoint(Context& c) {
  std::string name;
  // Any point name is answered with "0"; only a missing name is an error.
  if (!FirstParam(c.args, &name)) return QueueError(kErrMissing);
  c.reply = "0";
  c.hasReply = true;
}

}  // namespace cz::sim
