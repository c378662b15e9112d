// The project reader's pulses: timing, jitter, envelope, modulation and
// data rows of every record of the PULSE_DB section.
#include "model/ProjectReadNodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "model/DataSource.h"
#include "model/Keywords.h"
#include "model/Log.h"
#include "model/ModelHost.h"
#include "model/ModulationTypes.h"
#include "model/PluginLoader.h"
#include "model/ProjectFile.h"
#include "platform/core/CLocale.h"

namespace projectread {

void LogListCut(const xml_node& e, int kept, const char* what) {
  if (static_cast<std::size_t>(kept) < kJitterListMax) return;
  if (const long cut = AttrsBeyond(e, "val", static_cast<long>(kJitterListMax)))
    LogCut(cut, cz::FormatC("%s of its %s list", what, e.name()).c_str(), static_cast<long>(kJitterListMax));
}

// Reads one jitter block; false when its list could not be taken (which
// ends the jitter blocks of the pulse).
bool ReadJitter(const xml_node& e, JitterBlock* j) {
  j->enabled = OnOff(e);
  j->target = static_cast<uint8_t>(Keyword(e, "mode", JitterParamFromKeyword));
  j->distribution = static_cast<uint8_t>(Keyword(e, "datamode", JitterDistFromKeyword));
  switch (j->distribution) {
    case JDIST_RAMP:
      Real(e, "min", &j->p1);
      Real(e, "max", &j->p2);
      j->p3 = 0;
      break;
    case JDIST_STAIR:
      Real(e, "step", &j->p1);
      j->p2 = j->p3 = 0;
      break;
    case JDIST_WHITENOISE:
      Real(e, "min", &j->p1);
      Real(e, "max", &j->p2);
      Real(e, "step", &j->p3);
      break;
    case JDIST_GAUSSNOISE:
      Real(e, "loc", &j->p1);
      Real(e, "var", &j->p2);
      Real(e, "limit", &j->p3);
      break;
    case JDIST_SINE:
      Real(e, "amp", &j->p1);
      Real(e, "ofs", &j->p2);
      break;
    case JDIST_LIST:
    case JDIST_LFIX:
    case JDIST_SHAPE: {
      std::vector<const char*> texts = NumberedAttrs(e, "val", kJitterListMax);
      int n = LeadingCount(texts);
      texts.resize(static_cast<std::size_t>(n));
      std::vector<double> v;
      if (n > 0 && FiniteList(e, "val", texts, &v) && !j->values.Assign(std::move(v))) {
        Adjusted();
        return false;
      }
      LogListCut(e, n, "values");
      break;
    }
    case JDIST_RULES: {
      std::vector<const char*> texts = NumberedAttrs(e, "val", kJitterListMax);
      int n = LeadingCount(texts);
      LogListCut(e, n, "rules");
      if (n > 0) {
        std::vector<JitterRule> r(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < r.size(); ++k) {
          if (!WrittenAsIs(texts[k])) Adjusted();
          Take(&r[k], texts[k]);
        }
        if (!j->rules.Assign(std::move(r))) {
          Adjusted();
          return false;
        }
      }
      break;
    }
    default:
      break;
  }
  IntIf(e, "cnt", &j->stairCount);
  return true;
}

void ReadEnvelope(const xml_node& e, PulseRecord* p) {
  p->customEnvelopeOn = OnOff(e);
  int32_t count = Int(e, "count");
  const int32_t countQ = Int(e, "count_");
  // The writer states count_ as count for I/Q data and 0 for levels.
  if (count < 0 || countQ < 0 || (countQ > 0 && countQ != count)) Adjusted();
  if (count <= 0) return;
  // The stated count holds: "val0" .. "val<count-1>" (and "val_0" ..
  // likewise for Q). A value the file lacks reads as 0, so that the points
  // after it keep their places; the gap is logged once per envelope.
  std::size_t n = static_cast<std::size_t>(count);
  if (n > kEnvelopeMaxPoints) {
    // No envelope is that long: a damaged count keeps the leading values
    // the file holds.
    Log_Message(1, "*** Envelope point count out of range.");
    Adjusted();
    n = static_cast<std::size_t>(LeadingCount(NumberedAttrs(e, "val", kEnvelopeMaxPoints)));
    if (n == 0) return;
  }
  const bool withQ = countQ > 0;
  // "val<k>" and "val_<k>" in one walk over the attributes, each value read
  // straight into its place (the first of two equal names counts).
  const int lists = withQ ? 2 : 1;
  std::vector<double> read[2];
  std::vector<char> found[2];
  std::size_t firstBad[2] = {n, n};  // the first value that is no finite number
  const char* badText[2] = {nullptr, nullptr};
  for (int l = 0; l < lists; ++l) {
    read[l].assign(n, 0.0);
    found[l].assign(n, 0);
  }
  std::size_t seen = 0;
  for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
    if (++seen % kLiveValues == 0) ModelHost_KeepLive();
    const char* name = a.name();
    if (name[0] != 'v' || name[1] != 'a' || name[2] != 'l') continue;
    const int l = name[3] == '_' ? 1 : 0;
    const long k = NumberAfter(name + 3 + l, "");
    if (l >= lists || k < 0 || static_cast<std::size_t>(k) >= n) continue;
    const std::size_t at = static_cast<std::size_t>(k);
    if (found[l][at]) continue;
    found[l][at] = 1;
    const double v = RealText(a.value());
    if (std::isfinite(v)) {
      read[l][at] = v;
    } else if (at < firstBad[l]) {
      firstBad[l] = at;
      badText[l] = a.value();
    }
  }
  for (int l = 0; l < lists; ++l)
    if (firstBad[l] < n) {
      LogNotFinite(e, cz::FormatC("%s%zu", l == 0 ? "val" : "val_", firstBad[l]), badText[l], "the list is not loaded");
      return;
    }
  bool missing = false;
  for (int l = 0; l < lists; ++l) missing = missing || std::find(found[l].begin(), found[l].end(), 0) != found[l].end();
  std::vector<double>& values = read[0];
  std::vector<double>& q = read[1];
  if (withQ)
    p->envelope.SetIq(std::move(values), std::move(q));
  else
    p->envelope.SetLevels(std::move(values));
  if (missing) {
    Log_Message(3, "*** Missing envelope values of pulse '", p->name.c_str(), "' read as 0.");
    Adjusted();
  }
}

void ReadPulseBody(const xml_node& el, PulseRecord* p, int slot) {
  ChildText(el, "Comment", &p->comment, "characters of its comment");
  // What the pulse loses from here on changes its samples.
  const std::size_t lossesFrom = LastProjectLoadReport.lossLines.size();
  if (xml_node e = Child(el, "PreDelay")) Real(e, "time", &p->delay);
  if (xml_node e = Child(el, "RiseEdge")) {
    Real(e, "time", &p->riseTime);
    p->riseEdge = static_cast<uint8_t>(Keyword(e, "type", EdgeTypeFromKeyword));
  }
  if (xml_node e = Child(el, "FallEdge")) {
    Real(e, "time", &p->fallTime);
    p->fallEdge = static_cast<uint8_t>(Keyword(e, "type", EdgeTypeFromKeyword));
  }
  if (xml_node e = Child(el, "OnPeriod")) {
    Real(e, "time", &p->onTime);
    p->modulation = static_cast<int8_t>(Keyword(e, "mod", ModulationFromKeyword));
    if (Has(e, "extname")) Take(&p->pluginName, Str(e, "extname"));
  }
  if (xml_node e = Child(el, "Marker")) {
    static const char* const parts[kMarkerParts] = {"delay", "rise", "on", "fall", "off", "rstart"};
    for (int m = 0; m < kMarkers; ++m)
      for (int k = 0; k < kMarkerParts; ++k) p->markers[m][k] = Int(e, cz::FormatC("M%d%s", m + 1, parts[k]).c_str());
  }
  if (xml_node e = Child(el, "PRFMode")) p->prfMode = Int(e, "state");
  if (xml_node e = Child(el, "PRFPRI")) p->prfPri = Narrow<uint8_t>(Int(e, "state"));
  if (xml_node e = Child(el, "BlankPeriod")) Real(e, "time", &p->offTime);
  if (xml_node e = Child(el, "PRF")) Real(e, "freq", &p->prfValue);
  if (xml_node e = Child(el, "Level")) {
    Real(e, "AttOn", &p->attOn);
    Real(e, "AttOff", &p->attOff);
    Real(e, "droop", &p->droop);
  }
  if (xml_node e = Child(el, "Phase")) {
    Real(e, "val", &p->startPhase);
    p->relativePhase = Int(e, "continue");
  }
  if (xml_node e = Child(el, "AWGN")) {
    p->noiseOn = Int(e, "state");
    Real(e, "att", &p->noiseAtt);
    Real(e, "bw", &p->noiseBw);
  }
  if (xml_node e = Child(el, "PhaseNoise")) {
    p->phaseNoiseOn = Int(e, "state");
    for (int k = 1; k < kPhaseNoisePoints; ++k) {
      Real(e, Numbered("f", k).c_str(), &p->phaseNoiseFreq[k]);
      Real(e, Numbered("l", k).c_str(), &p->phaseNoiseLevel[k]);
    }
  }
  if (xml_node e = Child(el, "Frequency")) Real(e, "dev", &p->freqOffset);
  for (int j = 0; j < kJitterBlocks; ++j) {
    xml_node e = Child(el, Numbered("Jitter", j + 1).c_str());
    if (!e || !ReadJitter(e, &p->jitter[j])) break;
  }
  for (int r = 0; r < kModDataRows; ++r) {
    xml_node e = Child(el, Numbered("DSrc", r + 1).c_str());
    if (!e) continue;
    p->dataRows[r].kind = Narrow<uint8_t>(Int(e, "type"));
    p->dataRows[r].source = Narrow<int8_t>(Int(e, "srcid"));
    p->dataRows[r].bits = Int(e, "bits");
  }
  if (p->modulation != 0) {
    if (p->modulation == kModulationPlugin) {
      int module = FindModuleByName(p->pluginName.c_str());
      // The module's own description is only a check here: a pulse whose
      // plug-in cannot describe itself keeps the parameters stored with it.
      // The check fills the working table, which the Pulse Editor may be
      // showing for a pulse of the open project (an import): it gets its
      // rows back afterwards.
      if (module >= 0) {
        const std::vector<ModulationParamRow> shown(std::begin(ModulationParamTable), std::end(ModulationParamTable));
        if (!QueryPluginParams(module, slot)) Log_Message(1, "*** Error initializing paraameters from module data.");
        std::copy(shown.begin(), shown.end(), std::begin(ModulationParamTable));
      }
    }
    for (int k = 1; k <= kModParamEntries; ++k) {
      xml_node e = el.child(Numbered("PlugDat", k).c_str());
      if (!e) continue;
      std::string name = Str(e, "name");
      std::string type = Str(e, "type");
      if (name.empty() || type.empty()) break;
      std::string value = Str(e, "val");
      Log_Message(7, "                 - '", name.c_str(), "' (", type.c_str(), ") -> ", value.c_str(), " ");
      p->modParams.Set(k - 1, type, name, value);
    }
  }
  if (xml_node e = Child(el, "hide")) p->hidden = Int(e, "state");
  if (xml_node e = Child(el, "Env")) ReadEnvelope(e, p);
  TakeLosses(lossesFrom, slot, &LastProjectLoadReport.pulseLosses);
}

bool PulseIdTaken(const PulseRecord* pulses, int count, uint32_t id) {
  for (int k = 0; k < count; ++k)
    if (pulses[k].id == id) return true;
  return false;
}

// Pulses whose ID is held by an earlier pulse (of the file or, on import,
// of the project) or out of range get a free ID (see FileIds); sequence
// references follow through ids.
void ReadPulses(const xml_node& sec, PulseRecord* pulses, FileIds* ids) {
  const int first = PulseCount;
  for (xml_node el = sec.first_child(); el; el = el.next_sibling()) {
    if (el.type() != pugi::node_element) continue;
    if (std::strcmp(el.name(), "PULSE") != 0) break;
    long fileId = 0;
    if (!Str(el, "name").empty() && FileId(el, &fileId))
      ids->Note(fileId, PulseIdTaken(pulses, first, static_cast<uint32_t>(fileId)));
  }
  int slot = first;
  const auto taken = [&](uint32_t id) { return PulseIdTaken(pulses, slot, id); };
  for (xml_node el = sec.first_child(); el; el = el.next_sibling()) {
    if (el.type() != pugi::node_element) continue;
    if (std::strcmp(el.name(), "PULSE") != 0) break;
    if (slot >= kMaxPulses) {
      Log_Message(1, "*** Max. number of pulses in project exceeded.");
      LastProjectLoadReport.refused += RemainingRecords(el, "PULSE", false);
      break;
    }
    PulseRecord* p = &pulses[slot];
    PulseCount = slot;
    InitPulseRecord(p);
    std::string name = Str(el, "name");
    if (name.empty()) {
      // A pulse without a name is passed over; the ones after it still load.
      Log_Message(1, "*** Invalid pulse name.");
      ++LastProjectLoadReport.refused;
      continue;
    }
    p->name = name;
    long fileId = 0;
    if (!FileId(el, &fileId)) {
      Adjusted();
      p->id = ids->Fresh(taken);
    } else if (!ids->InRange(fileId) || taken(static_cast<uint32_t>(fileId))) {
      const bool inRange = ids->InRange(fileId);
      if (!inRange) Log_Message(1, "*** Invalid pulse ID.");
      p->id = ids->Fresh(taken);
      ids->Moved(fileId, p->id);
      LogNewId("Pulse", p->name.c_str(), fileId, inRange, p->id);
      ++LastProjectLoadReport.renumbered;
    } else {
      p->id = static_cast<uint32_t>(fileId);
    }
    Log_Message(2, " Pulse:         ", p->name.c_str());
    ReadingRecord("Pulse", p->name.c_str());
    LogNameCut(el);
    ReadPulseBody(el, p, slot);
    ++slot;
  }
  PulseCount = slot;
}

// --------------------------------------------------------------- sequences

}  // namespace projectread
