// Library commands: new, copy, delete and move of pulses, sequences,
// multi-segment waveforms and RF lists. Each command is one routine for all
// four kinds; what differs between the kinds (tables, limits, texts, name
// counters, editor pages, reference checks) is a row of kRecordKinds.
#include "shell/core/ShellImpl.h"
#include "shell/core/LibraryCommands.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "shell/core/LibraryTree.h"
#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "window/editors/MultiSegmentEditor.h"
#include "window/editors/PulseEditor.h"
#include "window/editors/RfListEditor.h"
#include "window/editors/SequenceFilter.h"
#include "window/editors/SequenceTable.h"
#include "model/ModulationTypes.h"
#include "window/editors/ParamTable.h"
#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "window/toolkit/UserInterface.h"
#include "window/panels/main/MultiSegmentPage.h"
#include "window/panels/main/RfListPage.h"
#include "window/panels/main/SequenceEditorPage.h"

int NewPulseNameCounter = 1;
int NewSequenceNameCounter = 1;
int NewMultiSegmentNameCounter = 1;
int NewRfListNameCounter = 1;

namespace {

constexpr const char* kInvalidSelection = "Invalid item selection for moove operation.";
constexpr const char* kCopySuffix = "-new";

// "name-new" within a field of capacity N: the source name is cut (on a
// character boundary) so that the whole suffix always fits.
template <std::size_t N>
void NameCopy(cz::Text<N>* out, const cz::Text<N>& source) {
  const std::size_t room = cz::Text<N>::kMaxLength - std::char_traits<char>::length(kCopySuffix);
  const std::size_t keep = cz::Utf8PrefixLength(source.view(), room);
  std::string name(source.view().substr(0, keep));
  name += kCopySuffix;
  out->Assign(name);
}

// ------------------------------------------------------------ table slots

// What the commands do to the slots of one record table; made for each
// table by Slots below.
struct TableSlots {
  uint32_t (*id)(int position);
  const char* (*name)(int position);
  // Defaults and the smallest free ID (the kind's initialiser), then the name.
  void (*create)(int position, const std::string& name);
  // A copy of the record at source into the slot target, with its own ID and
  // heap buffers and the name "<source's name>-new".
  void (*copy)(int source, int target);
  // Exchanges two records whole: IDs and heap buffers travel with them.
  void (*swap)(int a, int b);
};

// Init is the kind's initialiser; CopyContents copies everything of a record
// but its ID and name into an initialised one, each heap part on its own.
template <auto& Table, auto Init, auto CopyContents>
struct Slots {
  static uint32_t Id(int position) { return Table[position].id; }
  static const char* Name(int position) { return Table[position].name.c_str(); }
  static void Create(int position, const std::string& name) {
    Init(&Table[position]);
    Table[position].name = name;
  }
  static void Copy(int source, int target) {
    auto& dst = Table[target];
    Init(&dst);
    const uint32_t id = dst.id;
    CopyContents(&dst, &Table[source]);
    dst.id = id;
    NameCopy(&dst.name, Table[source].name);
  }
  static void Swap(int a, int b) { std::swap(Table[a], Table[b]); }
  static constexpr TableSlots kSlots = {&Id, &Name, &Create, &Copy, &Swap};
};

// The heap parts are moved aside so that the plain copy cannot fail, then
// copied one by one, each failure leaving only that part absent.
void CopyPulseContents(PulseRecord* dst, PulseRecord* src) {
  PulseEnvelope envelope = std::move(src->envelope);
  ModulationParamStore params = std::move(src->modParams);
  CappedVector<double, kJitterListMax> values[kJitterBlocks];
  CappedVector<JitterRule, kJitterListMax> rules[kJitterBlocks];
  for (int b = 0; b < kJitterBlocks; ++b) {
    values[b] = std::move(src->jitter[b].values);
    rules[b] = std::move(src->jitter[b].rules);
  }
  *dst = *src;
  src->envelope = std::move(envelope);
  src->modParams = std::move(params);
  for (int b = 0; b < kJitterBlocks; ++b) {
    src->jitter[b].values = std::move(values[b]);
    src->jitter[b].rules = std::move(rules[b]);
  }
  try {
    dst->envelope = src->envelope;
  } catch (const std::bad_alloc&) {
    dst->envelope.Free();
    Log_Message(1, "*** Failed to allocate memory for custom shape data.");
  }
  for (int b = 0; b < kJitterBlocks; ++b) {
    try {
      dst->jitter[b].values = src->jitter[b].values;
    } catch (const std::bad_alloc&) {
      dst->jitter[b].values.Clear();
      Log_Message(1, "*** Failed to allocate memory for jitter table data.");
    }
    try {
      dst->jitter[b].rules = src->jitter[b].rules;
    } catch (const std::bad_alloc&) {
      dst->jitter[b].rules.Clear();
      Log_Message(1, "*** Failed to allocate memory for jitter rules data.");
    }
  }
  try {
    dst->modParams = src->modParams;
  } catch (const std::bad_alloc&) {
    dst->modParams.Clear();
  }
}

// The user filter coefficients are the only heap part of a sequence; a
// failed copy leaves the copy without a user filter.
void CopySequenceContents(SequenceRecord* dst, SequenceRecord* src) {
  UserFilterCoefficients filter = std::move(src->userFilter);
  *dst = *src;
  src->userFilter = std::move(filter);
  try {
    dst->userFilter = src->userFilter;
  } catch (const std::bad_alloc&) {
    dst->userFilter.Free();
  }
}

void CopyMultiSegmentContents(MultiSegmentRecord* dst, MultiSegmentRecord* src) { *dst = *src; }

// An RF list holds up to 10,000 points; a failed copy leaves the copy's
// points at the defaults (no point in use).
void CopyRfListContents(RfListRecord* dst, RfListRecord* src) {
  try {
    *dst = *src;
  } catch (const std::bad_alloc&) {
    dst->points.Reset();
  }
}

// Whether the record at position has an item in the tree: hide mode leaves
// out the pulses and sequences whose hidden flag is set.
template <auto& Table>
bool ShownInTree(int position) {
  return !(g_Settings.Project.hideEntries != 0 && Table[position].hidden == 1);
}

// --------------------------------------------------------- kinds' own steps

// The modulation parameter table follows the new pulse; a failure is shown
// on the status line and the command still completes.
void FillNewPulse(int position) {
  SetCurrentPulse(position);
  if (!InitModParams(position)) Log_Status(1, "Error: Cannot initialize parameters.");
  if (!LoadPulseModParams(position)) Log_Status(1, "Error: Cannot read pulse parameters.");
  if (!ShowModParamTable()) Log_Status(1, "Error: Cannot set parameter table.");
}

void ShowNewPulse(int) {
  DimGenerateButton(1);
  ShowPulseEditorPage("Timing");
  ShowPulseInEditor();
}

// First entry: the last pulse of the library once, marker 1 only.
void FillNewSequence(int position) {
  if (PulseCount > 0) {
    SequenceEntry& first = SequenceTable[position].entries[0];
    first.pulseId = static_cast<int32_t>(PulseTable[PulseCount - 1].id);
    first.repetitions = 1;
    first.markerMask = 1;
    first.fillerType = 0;
    first.fillerTime = 0.0;
    first.overlay = 0;
    for (uint8_t& mode : first.jitterMode) mode = 0;
  }
  RefreshSequenceEditor(position);
}

// Generate stays dimmed for a sequence without a waveform file name.
void ShowNewSequence(int position) { DimGenerateButton(SequenceTable[position].waveFile.empty() ? 1 : 0); }

// A pulse is refused while any of the 128 entry slots of any sequence names
// it; every such sequence is logged once so that the user can find them.
bool PulseInUse(int position) {
  const uint32_t id = PulseTable[position].id;
  bool used = false;
  for (int s = 0; s < SequenceCount; ++s) {
    const SequenceRecord& sequence = SequenceTable[s];
    for (const SequenceEntry& entry : sequence.entries) {
      if (entry.pulseId >= 0 && static_cast<uint32_t>(entry.pulseId) == id) {
        Log_Message(2, "Pulse used in sequence: ", sequence.name.c_str());
        used = true;
        break;
      }
    }
  }
  return used;
}

// A sequence is refused while a sequence segment of a multi-segment waveform
// names it; the log line gives each waveform's first such segment (1-based).
bool SequenceInUse(int position) {
  const SequenceRecord& sequence = SequenceTable[position];
  bool used = false;
  for (int m = 0; m < MultiSegmentCount; ++m) {
    const MultiSegmentRecord& mseg = MultiSegmentTable[m];
    for (int k = 0; k < kMaxSegments; ++k) {
      const MultiSegmentEntry& segment = mseg.segments[k];
      if (segment.type == SEGMENT_SEQUENCE && segment.sequenceId >= 0 &&
          static_cast<uint32_t>(segment.sequenceId) == sequence.id) {
        const std::string line = cz::FormatC("Sequence '%s' is used in MSEG '%s' at index %d",
                                             sequence.name.c_str(), mseg.name.c_str(), k + 1);
        Log_Message(1, line.c_str());
        used = true;
        break;
      }
    }
  }
  return used;
}

void FreePulse(int position) { FreePulseBuffers(&PulseTable[position]); }

// The Report and Baseband Filter dialogs close with the sequence they hold.
void FreeSequence(int position) {
  if (position == CurrentSequence || SequenceDialogSlot(ReportDialogSequenceId) == position ||
      SequenceDialogSlot(FilterDialogSequenceId) == position)
    CloseSequenceDialogs();
  FreeSequenceBuffers(&SequenceTable[position]);
}

// The RF List page's upload has no list to send any more.
void DimRfListUpload(int) {
  SetCtrlAttribute(TAB_RFLIST, TAB_RFLIST_CMD_UPLOAD, ATTR_DIMMED, 1);
}

// ------------------------------------------------------------ the kinds

struct RecordKind;
void HideEditorsAfterDelete(const RecordKind& k, int position);
void ShowNextSequenceAfterDelete(const RecordKind& k, int position);

// One row per kind of record. Hooks left null are steps the kind does not
// have.
struct RecordKind {
  LibraryKind kind;
  TableSlots slots;
  int32_t* count;    // records in use: slots 0 .. count - 1
  int limit;         // a table is full when its count equals its limit
  int32_t* current;  // the editor's record, -1 for none
  int (*find)(uint32_t id);          // position of the record with the ID, -1 when none
  void (*select)(uint32_t id);       // marks and activates the record's tree item
  bool (*shownInTree)(int position);  // null: always shown

  // New: the Create menu's item, the log lines, the name "<prefix><counter>"
  // (the counter starts at 1, grows with every name given, never resets).
  const int* newMenuItem;
  const char* creating;
  const char* newRefusal;
  const char* namePrefix;
  int* nameCounter;
  void (*fillEditor)(int position);  // the new record made current, before its item is marked
  int page;                          // the editor page shown alone
  void (*onPage)(int position);      // after the page is shown
  const int* namePanel;              // the record's name field, which takes the keyboard
  const int* nameControl;

  // Copy: the "Error" popup of a full table.
  const char* copyRefusal;

  // Delete: the kind as the question names it; a reference check that logs
  // every user (null: nothing refers to the kind) and its popup; what goes
  // with the record before its slot is closed; the pages afterwards.
  const char* deleteNoun;
  bool (*inUse)(int position);
  const char* inUseRefusal;
  void (*letGo)(int position);
  void (*afterDelete)(const RecordKind& k, int position);
};

const RecordKind kRecordKinds[] = {
    {.kind = LIBRARY_PULSE,
     .slots = Slots<PulseTable, &InitPulseRecord, &CopyPulseContents>::kSlots,
     .count = &PulseCount,
     .limit = kMaxPulses,
     .current = &CurrentPulse,
     .find = &FindPulseById,
     .select = &SelectPulseTreeItem,
     .shownInTree = &ShownInTree<PulseTable>,
     .newMenuItem = &MBAR_PULSE_PNEW,
     .creating = "Creating new pulse entry...",
     .newRefusal = "*** Max. number of pulses reached.",
     .namePrefix = "new-",
     .nameCounter = &NewPulseNameCounter,
     .fillEditor = &FillNewPulse,
     .page = PAGE_PULSE_EDITOR,
     .onPage = &ShowNewPulse,
     .namePanel = &TAB_PEDIT,
     .nameControl = &TAB_PEDIT_STR_NAME,
     .copyRefusal = "Max. number of pulses reached.",
     .deleteNoun = "pulse",
     .inUse = &PulseInUse,
     .inUseRefusal = "The pulse you want to delete is currently used in sequences.\nSee log window for details.",
     .letGo = &FreePulse,
     .afterDelete = &HideEditorsAfterDelete},
    {.kind = LIBRARY_SEQUENCE,
     .slots = Slots<SequenceTable, &InitSequenceRecord, &CopySequenceContents>::kSlots,
     .count = &SequenceCount,
     .limit = kMaxSequences,
     .current = &CurrentSequence,
     .find = &FindSequenceById,
     .select = &SelectSequenceTreeItem,
     .shownInTree = &ShownInTree<SequenceTable>,
     .newMenuItem = &MBAR_PULSE_SNEW,
     .creating = "Creating new sequence entry...",
     .newRefusal = "*** Max. number of sequences reached.",
     .namePrefix = "new-",
     .nameCounter = &NewSequenceNameCounter,
     .fillEditor = &FillNewSequence,
     .page = PAGE_SEQUENCE_EDITOR,
     .onPage = &ShowNewSequence,
     .namePanel = &TAB_SEDIT,
     .nameControl = &TAB_SEDIT_STR_NAME,
     .copyRefusal = "Max. number of sequences reached.",
     .deleteNoun = "sequence",
     .inUse = &SequenceInUse,
     .inUseRefusal = "The sequence you want to delete is currently used in MSEGs.\nSee log window for details.",
     .letGo = &FreeSequence,
     .afterDelete = &ShowNextSequenceAfterDelete},
    {.kind = LIBRARY_MULTI_SEGMENT,
     .slots = Slots<MultiSegmentTable, &InitMultiSegmentRecord, &CopyMultiSegmentContents>::kSlots,
     .count = &MultiSegmentCount,
     .limit = kMaxMultiSegments,
     .current = &CurrentMultiSegment,
     .find = &FindMultiSegmentById,
     .select = &SelectMultiSegmentTreeItem,
     .shownInTree = nullptr,
     .newMenuItem = &MBAR_PULSE_SEGNEW,
     .creating = "Creating new multi segment waveform...",
     .newRefusal = "*** Max. number of multi segment waveforms reached.",
     .namePrefix = "new",
     .nameCounter = &NewMultiSegmentNameCounter,
     .fillEditor = &ShowMultiSegment,
     .page = PAGE_MULTI_SEGMENT,
     .onPage = nullptr,
     .namePanel = &TAB_MSEG,
     .nameControl = &TAB_MSEG_STR_NAME,
     .copyRefusal = "Max. number of multi segment waveforms reached.",
     .deleteNoun = "multi-segment waveform",
     .inUse = nullptr,
     .inUseRefusal = nullptr,
     .letGo = nullptr,
     .afterDelete = &HideEditorsAfterDelete},
    {.kind = LIBRARY_RF_LIST,
     .slots = Slots<RfListTable, &InitRfListRecord, &CopyRfListContents>::kSlots,
     .count = &RfListCount,
     .limit = kMaxRfLists,
     .current = &CurrentRfList,
     .find = &FindRfListById,
     .select = &SelectRfListTreeItem,
     .shownInTree = nullptr,
     .newMenuItem = &MBAR_PULSE_RFLISTNEW,
     .creating = "Creating new RF list...",
     .newRefusal = "*** Max. number of RF Lists reached.",
     .namePrefix = "new",
     .nameCounter = &NewRfListNameCounter,
     .fillEditor = nullptr,
     .page = PAGE_RF_LIST,
     .onPage = &ShowRfList,
     .namePanel = &TAB_RFLIST,
     .nameControl = &TAB_RFLIST_STR_NAME,
     .copyRefusal = "Max. number of RF lists reached.",
     .deleteNoun = "RF List",
     .inUse = nullptr,
     .inUseRefusal = nullptr,
     .letGo = &DimRfListUpload,
     .afterDelete = &HideEditorsAfterDelete},
};

// The row of a kind; null for plug-in items and roots, which are no records.
const RecordKind* KindOf(LibraryKind kind) {
  for (const RecordKind& k : kRecordKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// A full table refuses before anything is looked at or changed.
bool TableFull(const RecordKind& k) { return *k.count >= k.limit; }

// Position of the record with the selection's ID, -1 when none. IDs are
// unique within a table while names are not (a copy keeps its source's
// name until renamed), so the ID is the only safe key. -1 also covers a
// stale tree whose item names a record deleted since the last rebuild.
int PositionOf(const RecordKind& k, const LibrarySelection& sel) {
  return sel.value < 0 ? -1 : k.find(static_cast<uint32_t>(sel.value));
}

// ------------------------------------------------------------------ steps

// A new record's first field takes the keyboard, its text selected, so
// that what the user types next lands in the record just made (and not in
// the field that had the focus before, or the project header).
void TakeKeyboardToNewRecord(int panel, int control) {
  if (panel > 0 && control > 0) SetActiveCtrl(panel, control);
}

// A current selection after the record at position was removed: it follows
// the record it showed; none when that record was the one removed (its
// index would now name the next record).
void FollowDeletion(int32_t* current, int position, int newCount) {
  if (*current == position)
    *current = -1;
  else if (*current > position)
    --*current;
  if (*current >= newCount) *current = -1;
}

// A current selection after the records at a and b were exchanged.
void FollowSwap(int32_t* current, int a, int b) {
  if (*current == a)
    *current = b;
  else if (*current == b)
    *current = a;
}

// The editor pages stay hidden until the user picks a record in the tree.
void HideEditorsAfterDelete(const RecordKind& k, int position) {
  FollowDeletion(k.current, position, *k.count);
  HideEditorPages();
  RebuildLibraryTree();
}

// The sequence now at the deleted position (or the new last one) is shown,
// so the Sequence Editor never shows a removed record.
void ShowNextSequenceAfterDelete(const RecordKind& k, int position) {
  RebuildLibraryTree();
  if (*k.count == 0) {
    HideEditorPages();
    return;
  }
  const int shown = std::min(position, *k.count - 1);
  *k.current = shown;
  k.select(k.slots.id(shown));
  RefreshSequenceEditor(shown);
  ShowOnlyEditorPage(k.page);
  DimGenerateButton(1);
}

// --------------------------------------------------------------- commands

void NewRecord(const RecordKind& k, int menuItem) {
  if (menuItem != *k.newMenuItem) return;
  if (TableFull(k)) {
    Log_Message(1, k.newRefusal);
    return;
  }
  Log_Message(1, k.creating);
  const int position = *k.count;
  k.slots.create(position, cz::FormatC("%s%d", k.namePrefix, *k.nameCounter));
  ++*k.nameCounter;
  ++*k.count;
  RebuildLibraryTree();
  *k.current = position;
  if (k.fillEditor != nullptr) k.fillEditor(position);
  k.select(k.slots.id(position));
  ShowOnlyEditorPage(k.page);
  if (k.onPage != nullptr) k.onPage(position);
  TakeKeyboardToNewRecord(*k.namePanel, *k.nameControl);
}

// The copy is made at the count before the count is raised, so that the
// slot's stale ID takes no part in the new ID. The selection, the current
// records and the pages stay as they were.
void CopySelected() {
  const LibrarySelection sel = GetLibrarySelection();
  const RecordKind* k = KindOf(sel.kind);
  if (k == nullptr) {
    Log_Message(1, kInvalidSelection);
    return;
  }
  if (TableFull(*k)) {
    MessagePopup("Error", k->copyRefusal);
    return;
  }
  const int source = PositionOf(*k, sel);
  if (source < 0) {
    RebuildLibraryTree();
    return;
  }
  k->slots.copy(source, *k->count);
  ++*k->count;
  RebuildLibraryTree();
}

// The records after position move down one slot, the removed one going to
// the end: swapping (rather than copying) moves the heap buffers with their
// records, so nothing is duplicated or freed twice; the record that ends up
// in the old last slot is re-initialised by the next command that fills it.
void DeleteSelected() {
  const LibrarySelection sel = GetLibrarySelection();
  const RecordKind* k = KindOf(sel.kind);
  if (k == nullptr) return;
  const int position = PositionOf(*k, sel);
  if (position < 0) {
    RebuildLibraryTree();
    return;
  }
  if (k->inUse != nullptr && k->inUse(position)) {
    MessagePopup("Error", k->inUseRefusal);
    return;
  }
  if (!ConfirmDelete(k->deleteNoun, k->slots.name(position))) return;
  if (k->letGo != nullptr) k->letGo(position);
  for (int i = position; i + 1 < *k->count; ++i) k->slots.swap(i, i + 1);
  --*k->count;
  k->afterDelete(*k, position);
}

// Move Up (step -1) and Move Down (step +1) of the selected record: it
// trades places with the nearest record the tree shows, so a move never
// looks like nothing happened because of hidden records in between; the
// current selection follows the two records.
void MoveSelected(int step) {
  const LibrarySelection sel = GetLibrarySelection();
  const RecordKind* k = KindOf(sel.kind);
  if (k == nullptr) {
    Log_Message(1, kInvalidSelection);
    return;
  }
  const int position = PositionOf(*k, sel);
  if (position < 0) return;
  int neighbour = position + step;
  while (neighbour >= 0 && neighbour < *k->count && k->shownInTree != nullptr && !k->shownInTree(neighbour))
    neighbour += step;
  if (neighbour < 0 || neighbour >= *k->count) return;
  k->slots.swap(position, neighbour);
  FollowSwap(k->current, position, neighbour);
  RebuildLibraryTree();
  k->select(k->slots.id(neighbour));
}

const RecordKind& Kind(LibraryKind kind) { return *KindOf(kind); }

}  // namespace

// --------------------------------------------------------------- callbacks

void shell::NewPulseCb(int, int menuItem, void*, int) { NewRecord(Kind(LIBRARY_PULSE), menuItem); }

void shell::NewSequenceCb(int, int menuItem, void*, int) { NewRecord(Kind(LIBRARY_SEQUENCE), menuItem); }

void shell::NewMultiSegmentCb(int, int menuItem, void*, int) { NewRecord(Kind(LIBRARY_MULTI_SEGMENT), menuItem); }

void shell::NewRfListCb(int, int menuItem, void*, int) { NewRecord(Kind(LIBRARY_RF_LIST), menuItem); }

int shell::AddPulseButtonCb(int panel, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) NewPulseCb(GetPanelMenuBar(panel), MBAR_PULSE_PNEW, nullptr, panel);
  return 0;
}

int shell::AddSequenceButtonCb(int panel, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) NewSequenceCb(GetPanelMenuBar(panel), MBAR_PULSE_SNEW, nullptr, panel);
  return 0;
}

int shell::CopyLibraryItemCb(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) CopySelected();
  return 0;
}

int shell::DeleteLibraryItemCb(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) DeleteSelected();
  return 0;
}

int shell::MoveLibraryItemUpCb(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) MoveSelected(-1);
  return 0;
}

int shell::MoveLibraryItemDownCb(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) MoveSelected(+1);
  return 0;
}

bool shell::ConfirmDelete(const char* kind, const char* name) {
  const std::string question = cz::FormatC("Are you sure you want to delete the %s '%s' ?", kind, name);
  return ConfirmPopup("Delete Item", question.c_str()) == 1;
}
