/*
 * Maps each small enumeration of Keywords.h to and from its text through constant tables of {code,
 * keyword} pairs, one table per enumeration, plus a read-only alias table for jitter modes and a
 * label table for modulations. Two helpers in the anonymous namespace do all the work: FromKeyword
 * scans a table front to back for an exact strcmp match and returns the pair's code or the
 * caller's fallback, and ToKeyword returns the keyword of the first pair with the code or "". Each
 * public function only binds one table to its default, so calls need no order.
 */
#include "model/Keywords.h"

#include <cstring>
#include <span>

namespace {

// One {code, keyword} pair; each enumeration has one table, read both ways.
struct KeywordPair {
  int code;
  // Points at a string literal with static storage, so the pointer that a to-keyword function
  // returns stays valid for the whole run.
  const char* keyword;
};

constexpr KeywordPair kEdgeTypes[] = {
    {EDGE_LINEAR, "linear"}, {EDGE_RCOS, "rcos"}, {EDGE_RRCOS, "rrcos"}, {EDGE_SQROOT, "sqroot"},
};

// MOD_EXT (100) is listed here so that "ext" reads and writes back, but kModulationNames has no
// pair for it, so ModulationDisplayName(100) gives "".
constexpr KeywordPair kModulations[] = {
    {MOD_NONE, "none"},          {MOD_BARKER, "barker"},   {MOD_FMCHIRP, "fmchirp"},
    {MOD_ASK, "ask"},            {MOD_QPSK, "qpsk"},       {MOD_FSK, "fsk"},
    {MOD_FM, "fm"},              {MOD_AM, "am"},           {MOD_VSB, "vsb"},
    {MOD_FSK2, "fsk2"},          {MOD_MULTI, "multi"},     {MOD_VSB16, "vsb16"},
    {MOD_POLYPHASE, "polyphase"}, {MOD_FMCHIRPPOLY, "fmchirppoly"}, {MOD_FMMULTICW, "fmmulticw"},
    {MOD_FMSTEREO, "fmstereo"},  {MOD_8PSK, "8psk"},       {MOD_MSK, "msk"},
    {MOD_EXT, "ext"},
};

// Labels of the modulation tree; a plug-in (100) has none of its own.
constexpr KeywordPair kModulationNames[] = {
    {MOD_NONE, "OFF"},           {MOD_BARKER, "BPSK"},      {MOD_FMCHIRP, "FM chirp"},
    {MOD_ASK, "ASK"},            {MOD_QPSK, "QPSK"},        {MOD_FSK, "FSK"},
    {MOD_FM, "FM"},              {MOD_AM, "AM"},            {MOD_VSB, "VSB8"},
    {MOD_FSK2, "FSK(2)"},        {MOD_MULTI, "Multi Tone"}, {MOD_VSB16, "VSB16"},
    {MOD_POLYPHASE, "Polyphase"}, {MOD_FMCHIRPPOLY, "Polynomial FM"}, {MOD_FMMULTICW, "Multi Carrier"},
    {MOD_FMSTEREO, "FM Stereo"}, {MOD_8PSK, "8PSK"},        {MOD_MSK, "MSK"},
};

constexpr KeywordPair kJitterParams[] = {
    {JIT_ONPERIOD, "OnPeriod"}, {JIT_LEVEL, "Level"},   {JIT_FREQUENCY, "Frequency"},
    {JIT_BLANKPERIOD, "BlankPeriod"}, {JIT_CHIRPDEV, "ChirpDev"}, {JIT_PRF, "PRF"},
    {JIT_PRI, "PRI"},           {JIT_DELAY, "Delay"},   {JIT_RISE, "Rise"},
    {JIT_FALL, "Fall"},         {JIT_ATTOFF, "AttOff"}, {JIT_PHASE, "Phase"},
    {JIT_SKIP, "Skip"},
};

// Written keywords first; the older spellings below are read only.
constexpr KeywordPair kJitterModes[] = {
    {JMODE_OFF, "OFF"},   {JMODE_SAME, "same"},   {JMODE_INDIVIDUAL, "individual"},
    {JMODE_NEXT, "next"}, {JMODE_REUSE, "reuse"}, {JMODE_MSEG, "MSeg"},
};
// Only JitterModeFromKeyword reads this table; ToKeyword never sees it, so reading "once" and
// writing it back gives "same".
constexpr KeywordPair kJitterModeAliases[] = {
    {JMODE_OFF, "off"},     {JMODE_SAME, "once"},   {JMODE_INDIVIDUAL, "always"},
    {JMODE_NEXT, "->once"}, {JMODE_REUSE, "prev"},
};

constexpr KeywordPair kJitterDists[] = {
    {JDIST_WHITENOISE, "whitenoise"}, {JDIST_GAUSSNOISE, "gaussnoise"}, {JDIST_RAMP, "ramp"},
    {JDIST_SINE, "sine"},             {JDIST_STAIR, "stair"},           {JDIST_LIST, "list"},
    {JDIST_LFIX, "lfix"},             {JDIST_SHAPE, "shape"},           {JDIST_RULES, "rules"},
};

constexpr KeywordPair kSyncTypes[] = {
    {SYNC_BLANK, "tsync"}, {SYNC_CW, "tsync-cw"},
};

// Codes start at 1, so WindowToKeyword(0) finds no pair and returns "".
constexpr KeywordPair kWindows[] = {
    {WIN_RIFEVINCENT, "rifevincent"}, {WIN_HANN, "hann"},       {WIN_HAMMING, "hamming"},
    {WIN_RECT, "rect"},               {WIN_BLACKMANN, "blackmann"}, {WIN_BLACKHARRIS, "blackharris"},
    {WIN_FLATTOP, "flattop"},
};

constexpr KeywordPair kFilters[] = {
    {FILT_SINC, "sinc"},     {FILT_RRCOS, "rrcos"},     {FILT_RCOS, "rcos"},
    {FILT_GAUSS, "gauss"},   {FILT_CXSINC, "cxsinc"},   {FILT_CXRRCOS, "cxrrcos"},
    {FILT_CXRCOS, "cxrcos"}, {FILT_CXGAUSS, "cxgauss"}, {FILT_USER, "user"},
};

// Pseudo-random sequence names; 8 and 9 have none.
constexpr KeywordPair kPnTypes[] = {
    {0, "PN9"},  {1, "PN15"}, {2, "PN7"},  {3, "PN11"}, {4, "PN16"},
    {5, "PN20"}, {6, "PN21"}, {7, "PN23"}, {10, "USER"},
};

// Code of the first pair whose keyword equals text exactly; fallback when
// none. *known (when given) says whether one did.
int FromKeyword(std::span<const KeywordPair> table, const char* text, int fallback, bool* known = nullptr) {
  // Cleared first, so a null text and a text with no match both leave *known false.
  if (known) *known = false;
  // Returns before the loop, so strcmp is never handed a null pointer.
  if (text == nullptr) return fallback;
  for (const KeywordPair& pair : table)
    if (std::strcmp(pair.keyword, text) == 0) {
      if (known) *known = true;
      return pair.code;
    }
  // The comparison is case-sensitive with no trimming: EdgeTypeFromKeyword("Linear") returns the
  // fallback 0 with *known false.
  return fallback;
}

// Keyword of code; "" when the table has no such code.
const char* ToKeyword(std::span<const KeywordPair> table, int code) {
  // Codes are unique within each table, so the first match is the only one and the table's order
  // does not matter.
  for (const KeywordPair& pair : table)
    if (pair.code == code) return pair.keyword;
  // A static empty literal rather than null, so a caller can print or compare the result without
  // checking.
  return "";
}

}  // namespace

int EdgeTypeFromKeyword(const char* keyword, bool* known) { return FromKeyword(kEdgeTypes, keyword, EDGE_LINEAR, known); }
const char* EdgeTypeToKeyword(int code) { return ToKeyword(kEdgeTypes, code); }

int ModulationFromKeyword(const char* keyword, bool* known) { return FromKeyword(kModulations, keyword, MOD_NONE, known); }
const char* ModulationToKeyword(int code) { return ToKeyword(kModulations, code); }
const char* ModulationDisplayName(int code) { return ToKeyword(kModulationNames, code); }

int JitterParamFromKeyword(const char* keyword, bool* known) { return FromKeyword(kJitterParams, keyword, JIT_ONPERIOD, known); }
const char* JitterParamToKeyword(int code) { return ToKeyword(kJitterParams, code); }

int JitterModeFromKeyword(const char* keyword, bool* known) {
  // -1 is no JitterMode code, so it can only mean that the primary table had no match.
  constexpr int kNoMatch = -1;
  int code = FromKeyword(kJitterModes, keyword, kNoMatch, known);
  // The second call sets *known again and supplies the real default. "prev": primary miss gives
  // -1, alias gives JMODE_REUSE (4), known true. "xyz": both miss, giving JMODE_OFF (0), known
  // false.
  if (code == kNoMatch) code = FromKeyword(kJitterModeAliases, keyword, JMODE_OFF, known);
  return code;
}
const char* JitterModeToKeyword(int code) { return ToKeyword(kJitterModes, code); }

int JitterDistFromKeyword(const char* keyword, bool* known) { return FromKeyword(kJitterDists, keyword, JDIST_WHITENOISE, known); }
const char* JitterDistToKeyword(int code) { return ToKeyword(kJitterDists, code); }

int SyncTypeFromKeyword(const char* keyword, bool* known) { return FromKeyword(kSyncTypes, keyword, SYNC_BLANK, known); }
const char* SyncTypeToKeyword(int code) { return ToKeyword(kSyncTypes, code); }

// The default is WIN_RECT (4), not the table's first pair, rifevincent (1).
int WindowFromKeyword(const char* keyword, bool* known) { return FromKeyword(kWindows, keyword, WIN_RECT, known); }
const char* WindowToKeyword(int code) { return ToKeyword(kWindows, code); }

int FilterFromKeyword(const char* keyword, bool* known) { return FromKeyword(kFilters, keyword, FILT_SINC, known); }
const char* FilterToKeyword(int code) { return ToKeyword(kFilters, code); }

// Codes 8 and 9 have no pair, so they give "" like any other unlisted code.
const char* PnTypeToText(int code) { return ToKeyword(kPnTypes, code); }
