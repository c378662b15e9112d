// Control values: program-set values (kept exactly, never raising events),
// user input (coerced to range and length, raising events by mode), ring
// items, text-box lines and the numeric colour ramp.
#include "window/toolkit/UiModel.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "platform/core/TypedNumber.h"

namespace cz::ui {

namespace {

// The horizontal numeric slide shares the plain numeric's handling: integer coercion,
// range-checked user entry, formatted text reads and the colour ramp.
bool IsNumericKind(int kind)
{
    return kind == CTRL_NUMERIC || kind == CTRL_NUMERIC_HSLIDE;
}

// These kinds keep their value in num as 0.0 or 1.0; any nonzero input is stored as 1.0.
bool IsBoolKind(int kind)
{
    return kind == CTRL_CHECK_BOX || kind == CTRL_RADIO_BUTTON || kind == CTRL_TOGGLE_BUTTON ||
           kind == CTRL_LED || kind == CTRL_COMMAND_BUTTON || kind == CTRL_PICTURE_BUTTON;
}

// Kinds whose value is text. They refuse numeric defaults and are the only kinds UserSetText
// stores text into.
bool IsTextKind(int kind)
{
    return kind == CTRL_STRING || kind == CTRL_TEXT_MSG || kind == CTRL_TEXT_BOX;
}

// Linear search with exact double equality on each item's num; the first match wins when values
// repeat, and -1 means none (a NaN never matches).
int RingFindNum(const Ctrl& c, double v)
{
    for (size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i].num == v) return int(i);
    return -1;
}

// Matches the item's value text, not its label; the first equal item wins.
int RingFindText(const Ctrl& c, const char* v)
{
    for (size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i].text == v) return int(i);
    return -1;
}

// Always pushes at least one line, and strips a single trailing '\r' per line so CRLF input splits
// cleanly. For example, "a\r\nb\n" gives "a", "b" and "". An empty string gives one empty line.
void SplitLines(const std::string& text, std::vector<std::string>* out)
{
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out->push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// The model line is always stored. The incremental append text only builds up while no full reset
// is pending, since a reset redraws every line from c.lines anyway. pendingAppendLines decides
// whether a '\n' separator goes in first.
void AppendTextBoxLine(Ctrl& c, const std::string& line)
{
    c.lines.push_back(line);
    if (!c.textBoxReset) {
        if (c.pendingAppendLines > 0) c.pendingAppend += QLatin1Char('\n');
        c.pendingAppend += QStr(line);
        ++c.pendingAppendLines;
    }
    MarkDirty(c);
}

// Empty text skips SplitLines on purpose, so a reset to "" leaves zero lines rather than one empty
// line. Pending appends are dropped because the reset redraws everything.
void ResetTextBoxModel(Ctrl& c, const std::string& text)
{
    c.lines.clear();
    if (!text.empty()) SplitLines(text, &c.lines);
    c.firstVisibleLine = 0;
    c.textBoxReset = true;
    c.pendingAppend.clear();
    c.pendingAppendLines = 0;
    MarkDirty(c);
}

} // namespace

// Joins with '\n' only between lines, so zero lines and a single empty line both give "". Any '\r'
// removed by SplitLines does not come back.
std::string JoinLines(const Ctrl& c)
{
    std::string all;
    for (size_t i = 0; i < c.lines.size(); ++i) {
        if (i) all += '\n';
        all += c.lines[i];
    }
    return all;
}

// Program-set value: no range check and no events. Returns 0 or a negative error. Tree and tab
// kinds return before ApplyValue because they refresh their widgets their own way.
int SetValueNum(Ctrl& c, double v)
{
    if (IsNumericKind(c.kind)) {
        // Only integer data types are coerced; real types keep v unchanged even outside
        // minV..maxV.
        c.num = IsIntegerType(c.dataType) ? CoerceToType(v, c.dataType) : v;
    } else if (IsBoolKind(c.kind)) {
        c.num = v != 0.0 ? 1.0 : 0.0;
    } else if (c.kind == CTRL_RING) {
        // A string-valued ring cannot be set by number; a numeric ring needs an item whose num
        // equals v exactly.
        if (c.dataType == VAL_STRING) return UI_ERR_BAD_TYPE;
        int i = RingFindNum(c, v);
        if (i < 0) return UI_ERR_BAD_VALUE;
        c.index = i;
    } else if (c.kind == CTRL_TREE) {
        for (size_t i = 0; i < c.tree.items.size(); ++i)
            if (c.tree.items[i].value == v) {
                c.tree.active = int(i);
                MarkDirty(c);
                return 0;
            }
        return UI_ERR_BAD_VALUE;
    } else if (c.kind == CTRL_TAB) {
        // The conversion truncates toward zero, so 1.9 selects page 1 and -0.5 selects page 0.
        int i = int(v);
        if (i < 0 || i >= int(c.tab.pages.size())) return UI_ERR_BAD_INDEX;
        c.tab.active = i;
        // The active page is stored even when the panel lookup fails; only the widget refresh
        // needs the panel.
        if (Panel* p = FindPanel(c.panel)) RefreshTabWidget(*p, c);
        return 0;
    } else {
        return UI_ERR_BAD_TYPE;
    }
    // Pushes the stored value to the widget; the shared exit for the numeric, bool and ring
    // branches.
    ApplyValue(c);
    return 0;
}

int SetValueText(Ctrl& c, const char* v)
{
    if (!v) return UI_ERR_BAD_VALUE;
    if (c.kind == CTRL_TEXT_BOX) {
        // Setting a text box appends; ResetTextBox replaces.
        std::vector<std::string> lines;
        // Each line is appended in turn, so "x\ny\n" adds three lines: "x", "y" and an empty one.
        SplitLines(v, &lines);
        for (const std::string& l : lines) AppendTextBoxLine(c, l);
        return 0;
    }
    if (c.kind == CTRL_STRING || c.kind == CTRL_TEXT_MSG) {
        // No maxLen or control-character check here, unlike UserSetText.
        c.text = v;
        ApplyValue(c);
        return 0;
    }
    if (c.kind == CTRL_RING) {
        int i = c.dataType == VAL_STRING ? RingFindText(c, v) : -1;
        // A numeric ring given text is a type error; a string ring with no matching value is a
        // value error.
        if (i < 0) return c.dataType == VAL_STRING ? UI_ERR_BAD_VALUE : UI_ERR_BAD_TYPE;
        c.index = i;
        ApplyValue(c);
        return 0;
    }
    if (IsNumericKind(c.kind)) {
        char* end = nullptr;
        // Only a parse that consumes nothing is refused; characters after the number are not
        // checked here.
        double d = cz::StrtodC(v, &end);
        if (end == v) return UI_ERR_BAD_VALUE;
        return SetValueNum(c, d);
    }
    return UI_ERR_BAD_TYPE;
}

int SetDefaultNum(Ctrl& c, double v)
{
    if (IsTextKind(c.kind)) return UI_ERR_BAD_TYPE;
    // Only numeric kinds with integer types are coerced; bool and ring defaults are kept as given.
    c.dfltNum = IsNumericKind(c.kind) && IsIntegerType(c.dataType) ? CoerceToType(v, c.dataType) : v;
    return 0;
}

int SetDefaultText(Ctrl& c, const char* v)
{
    if (!v) return UI_ERR_BAD_VALUE;
    // String rings keep their default as text, which DefaultCtrlImpl later looks up by value.
    if (IsTextKind(c.kind) || (c.kind == CTRL_RING && c.dataType == VAL_STRING)) {
        c.dfltText = v;
        return 0;
    }
    if (IsNumericKind(c.kind)) {
        char* end = nullptr;
        double d = cz::StrtodC(v, &end);
        if (end == v) return UI_ERR_BAD_VALUE;
        c.dfltNum = d;
        return 0;
    }
    return UI_ERR_BAD_TYPE;
}

// Restores each kind's stored default through the same model-then-widget path as a program set.
// Tree, tab and other kinds are left unchanged and still return 0.
int DefaultCtrlImpl(Ctrl& c)
{
    switch (c.kind) {
    // The text box is rebuilt from dfltText and returns directly, because ResetTextBoxModel
    // already marks it dirty.
    case CTRL_TEXT_BOX: ResetTextBoxModel(c, c.dfltText); return 0;
    case CTRL_STRING: case CTRL_TEXT_MSG: c.text = c.dfltText; break;
    case CTRL_RING: {
        int i = c.dataType == VAL_STRING ? RingFindText(c, c.dfltText.c_str()) : RingFindNum(c, c.dfltNum);
        // A default no item matches falls back to the first item, or to no selection (-1) when the
        // ring is empty.
        c.index = i >= 0 ? i : (c.items.empty() ? -1 : 0);
        break;
    }
    default:
        if (IsNumericKind(c.kind) || IsBoolKind(c.kind)) c.num = c.dfltNum;
        else return 0;
    }
    ApplyValue(c);
    return 0;
}

// *out is cleared first so no field from an earlier call survives. wantText matters only for
// numeric kinds, which are then formatted with the control's precision and format.
int GetValue(Ctrl& c, AttrValue* out, bool wantText)
{
    *out = AttrValue{};
    if (c.kind == CTRL_TEXT_BOX) {
        out->isText = true;
        out->text = JoinLines(c);
        return 0;
    }
    if (c.kind == CTRL_STRING || c.kind == CTRL_TEXT_MSG) {
        out->isText = true;
        out->text = c.text;
        return 0;
    }
    if (c.kind == CTRL_RING) {
        // A ring with no valid selection (for example after ClearListCtrl) has no value to read.
        if (c.index < 0 || c.index >= int(c.items.size())) return UI_ERR_BAD_INDEX;
        const ListItem& it = c.items[size_t(c.index)];
        if (c.dataType == VAL_STRING) {
            out->isText = true;
            out->text = it.text;
        } else {
            out->num = it.num;
        }
        return 0;
    }
    if (IsNumericKind(c.kind)) {
        if (wantText) {
            out->isText = true;
            out->text = FormatNumber(c.num, c.dataType, c.precision, c.format);
        } else {
            out->num = c.num;
        }
        return 0;
    }
    if (IsBoolKind(c.kind)) {
        out->num = c.num;
        return 0;
    }
    if (c.kind == CTRL_TREE) {
        if (c.tree.active < 0 || c.tree.active >= int(c.tree.items.size())) return UI_ERR_BAD_INDEX;
        out->num = c.tree.items[size_t(c.tree.active)].value;
        return 0;
    }
    if (c.kind == CTRL_TAB) {
        // A tab's value is its active page index.
        out->num = c.tab.active;
        return 0;
    }
    return UI_ERR_BAD_TYPE;
}

bool UserCanOperate(const Ctrl& c)
{
    // Indicators, dimmed or hidden controls, and controls whose panel is missing or dimmed take no
    // user input.
    if (c.mode == VAL_INDICATOR || c.dimmed || !c.visible) return false;
    const Panel* p = FindPanel(c.panel);
    return p && !p->dimmed;
}

// Raises value-changed and commit for a user change, by the control's mode:
// normal controls raise nothing (the program reads them when it needs to).
static void RaiseUserChange(const Ctrl& c)
{
    if (c.mode != VAL_HOT && c.mode != VAL_VALIDATE) return;
    // Both ids are read before the first event, so the second call does not go back through c
    // after a callback has run. Value-changed always goes out before commit.
    const int panel = c.panel, id = c.id;
    RaiseCtrlEvent(panel, id, EVENT_VAL_CHANGED, 0, 0);
    RaiseCtrlEvent(panel, id, EVENT_COMMIT, 0, 0);
}

namespace {

// Each "__" pair is dropped whole, single underscores stay, and spaces are trimmed at both ends.
// For example, " __Go " becomes "Go". A label of only spaces becomes "".
std::string PlainLabel(const std::string& label)
{
    std::string plain;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label.compare(i, 2, "__") == 0) {
            ++i;
            continue;
        }
        plain += label[i];
    }
    const size_t first = plain.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return plain.substr(first, plain.find_last_not_of(' ') - first + 1);
}

// When minV > maxV, lo and hi keep NumberRange's own defaults; only whole follows the data type.
cz::NumberRange RangeOf(int dataType, double minV, double maxV)
{
    cz::NumberRange r;
    r.whole = IsIntegerType(dataType);
    if (minV <= maxV) {
        r.lo = minV;
        r.hi = maxV;
    }
    return r;
}

// Returns 1 when a value was stored and 0 when the entry was refused. A limited entry is also
// refused when the control checks its range or the runtime asks to refuse limited entries.
// Otherwise the limited value is stored and its message noted.
int EnterCtrlNumber(Ctrl& c, const cz::NumberEntry& e, const std::string& typed, bool commit)
{
    const cz::NumberRange range = RangeOf(c.dataType, c.minV, c.maxV);
    const std::string name = CtrlEntryName(c);
    if (e.outcome == cz::ENTRY_REFUSED || (e.outcome == cz::ENTRY_LIMITED && (c.checkRange || RT().refuseLimited))) {
        NoteUserEntry(cz::NumberRefusedMessage(name, range, typed));
        ApplyValue(c); // refused: the widget shows the stored value again
        return 0;
    }
    // e.value may be the range end that the entry was brought to, not the number typed.
    c.num = e.value;
    ApplyValue(c);
    if (commit) RaiseUserChange(c);
    // After the commit's callback, so that its own status text does not
    // hide that the entry was brought to a limit.
    if (e.outcome == cz::ENTRY_LIMITED) NoteUserEntry(e.message);
    return 1;
}

} // namespace

// Keeps the last notice for later reading and passes it to the hook if one is set. The pointer
// given to the hook points into message, which lasts for the call.
void NoteUserEntry(const std::string& message)
{
    Runtime& rt = RT();
    rt.lastEntryNotice = message;
    if (rt.entryHook) rt.entryHook(message.c_str());
}

// Name used in entry messages. An explicit entry-name attribute comes first, then the label
// without "__" pairs and outer spaces, then the control's constant name.
std::string CtrlEntryName(const Ctrl& c)
{
    const std::string named = LookText(c.look, ATTR_ENTRY_NAME, "");
    if (!named.empty()) return named;
    const std::string label = PlainLabel(c.label);
    return label.empty() ? c.constName : label;
}

// Row and column labels are 1-based into rowAttrs and columnAttrs; out-of-range indices count as
// unlabelled. For example, cell (2,3) with no row label, column 2 labelled "Volts" and a table
// labelled "Data" gives "Data: Volts in row 3".
std::string CellEntryName(const Ctrl& table, Point cell)
{
    const TableData& t = table.table;
    const auto labelOf = [](const std::vector<AttrMap>& attrs, int index) {
        return index >= 1 && index <= int(attrs.size()) ? PlainLabel(LookText(attrs[size_t(index - 1)], ATTR_LABEL_TEXT, ""))
                                                        : std::string();
    };
    std::string name = labelOf(t.rowAttrs, cell.y);
    if (name.empty()) {
        const std::string column = labelOf(t.columnAttrs, cell.x);
        // Without a column label this gives "Row 3"; the row number is always cell.y.
        name = (column.empty() ? std::string("Row") : column + " in row") + cz::FormatC(" %d", cell.y);
    }
    const std::string named = LookText(table.look, ATTR_ENTRY_NAME, "");
    const std::string tableName = named.empty() ? PlainLabel(table.label) : named;
    return tableName.empty() ? name : tableName + ": " + name;
}

// A negative maxLen means no limit. Length counts UTF-8 characters, not bytes. An empty result
// means the text fits.
std::string EntryTooLongMessage(const std::string& name, const std::string& text, int maxLen)
{
    if (maxLen < 0 || cz::Utf8CharCount(text) <= size_t(maxLen)) return std::string();
    return cz::FormatC("Error: %s too long: %zu characters, at most %d of these fit.", name.c_str(),
                       cz::Utf8CharCount(text), maxLen);
}

// The length check comes first, then bytes below 0x20 other than tab, LF and CR. Bytes 0x80 and
// above pass, so multibyte UTF-8 is kept.
std::string TextEntryRefusal(const std::string& name, const std::string& text, int maxLen)
{
    std::string refusal = EntryTooLongMessage(name, text, maxLen);
    if (!refusal.empty()) return refusal;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return cz::FormatC("Error: %s not taken: it holds the control character U+%04X, which no file keeps.",
                               name.c_str(), static_cast<unsigned>(c));
    }
    return std::string();
}

// Returns 1 when a value was stored. A blocked control gets its stored value put back on the
// widget. Numeric kinds go through range entry with the value's shortest text as the typed form;
// every other kind stores 0 or 1.
int UserSetNumeric(Ctrl& c, double value, bool commit)
{
    if (!UserCanOperate(c)) {
        ApplyValue(c);
        return 0;
    }
    // Returns 0 without storing when PutBackWhileBusy reports true.
    if (PutBackWhileBusy(c)) return 0;
    if (IsNumericKind(c.kind)) {
        // "nan", "inf", a fraction in a whole-number control: refused, never
        // truncated or clamped to the range's end.
        const cz::NumberEntry e = cz::EnterNumber(value, RangeOf(c.dataType, c.minV, c.maxV), CtrlEntryName(c));
        return EnterCtrlNumber(c, e, cz::ShortestRealC(value), commit);
    }
    c.num = value != 0.0 ? 1.0 : 0.0;
    ApplyValue(c);
    if (commit) RaiseUserChange(c);
    return 1;
}

int UserSetText(Ctrl& c, const std::string& text, bool commit)
{
    if (!UserCanOperate(c)) {
        ApplyValue(c);
        return 0;
    }
    if (PutBackWhileBusy(c)) return 0;
    if (IsNumericKind(c.kind)) {
        const cz::NumberEntry e =
            cz::EnterTypedNumber(text, RangeOf(c.dataType, c.minV, c.maxV), CtrlEntryName(c));
        return EnterCtrlNumber(c, e, text, commit);
    }
    if (c.kind == CTRL_RING) {
        const int i = c.dataType == VAL_STRING ? RingFindText(c, text.c_str()) : -1;
        // Only string rings can be chosen by text, matched on value. UserChooseIndex raises events
        // by mode whatever commit says.
        return i < 0 ? 0 : UserChooseIndex(c, i);
    }
    if (!IsTextKind(c.kind)) return 0;
    // A text longer than the control takes, or one no file keeps as typed,
    // is refused whole, never cut or changed.
    const std::string refusal = TextEntryRefusal(CtrlEntryName(c), text, c.maxLen);
    if (!refusal.empty()) {
        NoteUserEntry(refusal);
        // A refused text box is redrawn from its unchanged lines by the reset flag; other text
        // kinds through ApplyValue.
        if (c.kind == CTRL_TEXT_BOX) {
            c.textBoxReset = true;
            MarkDirty(c);
        } else {
            ApplyValue(c);
        }
        return 0;
    }
    // All lines are replaced. The widget is only rebuilt when it is missing or shows different
    // text, so a widget already showing this text keeps its state.
    if (c.kind == CTRL_TEXT_BOX) {
        c.lines.clear();
        SplitLines(text, &c.lines);
        // The widget shows the model (a value entered by the test driver)
        // unless it already holds exactly that.
        auto* edit = qobject_cast<QPlainTextEdit*>(c.widget.data());
        if (!edit || StdStr(edit->toPlainText()) != JoinLines(c)) {
            c.textBoxReset = true;
            MarkDirty(c);
        }
    } else {
        c.text = text;
        ApplyValue(c);
    }
    if (commit) RaiseUserChange(c);
    return 1;
}

// An out-of-range index or a blocked control puts the stored selection back on the widget and
// returns 0. A taken choice always raises events by mode and returns 1.
int UserChooseIndex(Ctrl& c, int index)
{
    if (!UserCanOperate(c) || index < 0 || index >= int(c.items.size())) {
        ApplyValue(c);
        return 0;
    }
    if (PutBackWhileBusy(c)) return 0;
    c.index = index;
    ApplyValue(c);
    RaiseUserChange(c);
    return 1;
}

} // namespace cz::ui

using namespace cz::ui;

// ---------------------------------------------------------------------------
// Values

void SetUserEntryHook(UserEntryHook hook)
{
    // The application runtime is made ready before RT() is used.
    EnsureApp();
    RT().entryHook = hook;
}

// The int is widened to double, so this behaves like the double overload.
int SetCtrlVal(int panel, int control, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    return c ? SetValueNum(*c, value) : st;
}

int SetCtrlVal(int panel, int control, double value)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    return c ? SetValueNum(*c, value) : st;
}

int SetCtrlVal(int panel, int control, const char* value)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    return c ? SetValueText(*c, value) : st;
}

int GetCtrlVal(int panel, int control, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (!value) return UI_ERR_BAD_VALUE;
    AttrValue v;
    if ((st = GetValue(*c, &v, false)) < 0) return st;
    if (v.isText) return UI_ERR_BAD_TYPE;
    *value = int(std::trunc(v.num));
    return 0;
}

int GetCtrlVal(int panel, int control, double* value)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (!value) return UI_ERR_BAD_VALUE;
    AttrValue v;
    if ((st = GetValue(*c, &v, false)) < 0) return st;
    if (v.isText) return UI_ERR_BAD_TYPE;
    *value = v.num;
    return 0;
}

int GetCtrlVal(int panel, int control, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    AttrValue v;
    // Numeric kinds come back formatted. Bool, tree and tab values are numbers only, so they are a
    // type error here.
    if ((st = GetValue(*c, &v, true)) < 0) return st;
    if (!v.isText) return UI_ERR_BAD_TYPE;
    return CopyOut(buffer, bufferSize, v.text);
}

int GetCtrlValStringLength(int panel, int control, int* length)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (!length) return UI_ERR_BAD_VALUE;
    AttrValue v;
    if ((st = GetValue(*c, &v, true)) < 0) return st;
    if (!v.isText) return UI_ERR_BAD_TYPE;
    *length = int(std::min<size_t>(v.text.size(), size_t(INT_MAX)));
    return 0;
}

// ---------------------------------------------------------------------------
// Ring items

namespace {

// Index -1 or the item count appends, and the position used is returned. Inserting at or before
// the selection moves the selection up so it stays on the same item. For example, items A,B,C with
// B (1) selected and an insert at 1 give a selection of 2, still B. A ring with no selection
// selects item 0.
int InsertItem(int panel, int control, int index, const char* label, const ListItem& value)
{
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (c->kind != CTRL_RING) return UI_ERR_WRONG_KIND;
    if (index < -1 || index > int(c->items.size())) return UI_ERR_BAD_INDEX;
    ListItem it = value;
    it.label = label ? label : "";
    int at = index < 0 ? int(c->items.size()) : index;
    c->items.insert(c->items.begin() + at, it);
    if (c->index < 0) c->index = 0;
    else if (at <= c->index && c->items.size() > 1) ++c->index;
    ApplyValue(*c);
    return at;
}

// Returns null with the status set, either FindCtrl's error or UI_ERR_WRONG_KIND for a control
// that is not a ring.
Ctrl* Ring(int panel, int control, int* st)
{
    Ctrl* c = FindCtrl(panel, control, st);
    if (c && c->kind != CTRL_RING) {
        *st = UI_ERR_WRONG_KIND;
        return nullptr;
    }
    return c;
}

} // namespace

int InsertListItem(int panel, int control, int index, const char* label, int value)
{
    UI_CALL();
    // Numeric items keep an empty value text; text-valued items below store num 0.
    return InsertItem(panel, control, index, label, ListItem{"", double(value), {}});
}

int InsertListItem(int panel, int control, int index, const char* label, double value)
{
    UI_CALL();
    return InsertItem(panel, control, index, label, ListItem{"", value, {}});
}

int InsertListItem(int panel, int control, int index, const char* label, const char* value)
{
    UI_CALL();
    return InsertItem(panel, control, index, label, ListItem{"", 0.0, value ? value : ""});
}

int ReplaceListItem(int panel, int control, int index, const char* label, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = Ring(panel, control, &st);
    if (!c) return st;
    if (index < 0 || index >= int(c->items.size())) return UI_ERR_BAD_INDEX;
    // The whole item is replaced, so any value text is cleared; the selection index stays as it
    // was.
    c->items[size_t(index)] = ListItem{label ? label : "", double(value), {}};
    ApplyValue(*c);
    return 0;
}

int DeleteListItem(int panel, int control, int index, int count)
{
    UI_CALL();
    int st;
    Ctrl* c = Ring(panel, control, &st);
    if (!c) return st;
    int n = int(c->items.size());
    if (index < 0 || index >= n) return UI_ERR_BAD_INDEX;
    // A negative count deletes to the end; a count of 0 deletes nothing but still succeeds.
    int last = count < 0 ? n : std::min(n, index + count);
    c->items.erase(c->items.begin() + index, c->items.begin() + last);
    // A selection after the range shifts down by the number removed. A selection inside it moves
    // to index, clamped to the new last item, or -1 if none remain. For example, with 5 items,
    // deleting 2 at 1 moves selection 3 to 1 and selection 2 to 1.
    if (c->index >= last) c->index -= last - index;
    else if (c->index >= index) c->index = c->items.empty() ? -1 : std::min(index, int(c->items.size()) - 1);
    ApplyValue(*c);
    return 0;
}

int ClearListCtrl(int panel, int control)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (c->kind == CTRL_TREE) {
        c->tree.items.clear();
        // Tags are cleared with the items, and the tree is left with no active item.
        c->tree.tags.clear();
        c->tree.active = -1;
        MarkDirty(*c);
        return 0;
    }
    if (c->kind != CTRL_RING) return UI_ERR_WRONG_KIND;
    c->items.clear();
    c->index = -1;
    ApplyValue(*c);
    return 0;
}

int GetNumListItems(int panel, int control, int* count)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (!count) return UI_ERR_BAD_VALUE;
    if (c->kind == CTRL_TREE) *count = int(c->tree.items.size());
    else if (c->kind == CTRL_RING) *count = int(c->items.size());
    else return UI_ERR_WRONG_KIND;
    return 0;
}

int GetCtrlIndex(int panel, int control, int* index)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (!index) return UI_ERR_BAD_VALUE;
    if (c->kind == CTRL_TREE) *index = c->tree.active;
    else if (c->kind == CTRL_RING) *index = c->index;
    else return UI_ERR_WRONG_KIND;
    return 0;
}

int SetCtrlIndex(int panel, int control, int index)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (c->kind == CTRL_TREE) {
        // A tree accepts -1 to clear its active item; a ring only accepts existing positions.
        if (index < -1 || index >= int(c->tree.items.size())) return UI_ERR_BAD_INDEX;
        c->tree.active = index;
        MarkDirty(*c);
        return 0;
    }
    if (c->kind != CTRL_RING) return UI_ERR_WRONG_KIND;
    if (index < 0 || index >= int(c->items.size())) return UI_ERR_BAD_INDEX;
    c->index = index;
    ApplyValue(*c);
    return 0;
}

int GetIndexFromValue(int panel, int control, int* index, int value)
{
    return GetIndexFromValue(panel, control, index, double(value));
}

// Exact double equality, first match wins. A miss sets *index to -1 and returns UI_ERR_BAD_VALUE.
int GetIndexFromValue(int panel, int control, int* index, double value)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (!index) return UI_ERR_BAD_VALUE;
    if (c->kind == CTRL_TREE) {
        *index = -1;
        for (size_t i = 0; i < c->tree.items.size(); ++i)
            if (c->tree.items[i].value == value) {
                *index = int(i);
                break;
            }
    } else if (c->kind == CTRL_RING) {
        *index = RingFindNum(*c, value);
    } else {
        return UI_ERR_WRONG_KIND;
    }
    return *index < 0 ? UI_ERR_BAD_VALUE : 0;
}

// Only rings, matched on value text; labels are searched by GetIndexFromLabel.
int GetIndexFromValue(int panel, int control, int* index, const char* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Ring(panel, control, &st);
    if (!c) return st;
    if (!index || !value) return UI_ERR_BAD_VALUE;
    *index = RingFindText(*c, value);
    return *index < 0 ? UI_ERR_BAD_VALUE : 0;
}

int GetIndexFromLabel(int panel, int control, int* index, const char* label)
{
    UI_CALL();
    int st;
    Ctrl* c = Ring(panel, control, &st);
    if (!c) return st;
    if (!index || !label) return UI_ERR_BAD_VALUE;
    *index = -1;
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i].label == label) {
            *index = int(i);
            break;
        }
    return *index < 0 ? UI_ERR_BAD_VALUE : 0;
}

// The result is truncated toward zero. A null value pointer still returns the status, without
// writing.
int GetValueFromIndex(int panel, int control, int index, int* value)
{
    double d = 0;
    int s = GetValueFromIndex(panel, control, index, &d);
    if (s >= 0 && value) *value = int(std::trunc(d));
    return s;
}

int GetValueFromIndex(int panel, int control, int index, double* value)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (!value) return UI_ERR_BAD_VALUE;
    if (c->kind == CTRL_TREE) {
        // An out-of-range index is UI_ERR_BAD_ITEM for trees but UI_ERR_BAD_INDEX for rings.
        if (index < 0 || index >= int(c->tree.items.size())) return UI_ERR_BAD_ITEM;
        *value = c->tree.items[size_t(index)].value;
        return 0;
    }
    if (c->kind != CTRL_RING) return UI_ERR_WRONG_KIND;
    if (index < 0 || index >= int(c->items.size())) return UI_ERR_BAD_INDEX;
    if (c->dataType == VAL_STRING) return UI_ERR_BAD_TYPE;
    *value = c->items[size_t(index)].num;
    return 0;
}

// Only string rings have a text value to copy.
int GetValueFromIndex(int panel, int control, int index, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = Ring(panel, control, &st);
    if (!c) return st;
    if (index < 0 || index >= int(c->items.size())) return UI_ERR_BAD_INDEX;
    if (c->dataType != VAL_STRING) return UI_ERR_BAD_TYPE;
    return CopyOut(buffer, bufferSize, c->items[size_t(index)].text);
}

int GetLabelFromIndex(int panel, int control, int index, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (c->kind == CTRL_TREE) {
        if (index < 0 || index >= int(c->tree.items.size())) return UI_ERR_BAD_ITEM;
        // A tree item's label is its first cell's text, or "" when it has no cells.
        const auto& cells = c->tree.items[size_t(index)].cellText;
        return CopyOut(buffer, bufferSize, cells.empty() ? std::string() : cells[0]);
    }
    if (c->kind != CTRL_RING) return UI_ERR_WRONG_KIND;
    if (index < 0 || index >= int(c->items.size())) return UI_ERR_BAD_INDEX;
    return CopyOut(buffer, bufferSize, c->items[size_t(index)].label);
}

// ---------------------------------------------------------------------------
// Text box

namespace {
Ctrl* TextBox(int panel, int control, int* st)
{
    Ctrl* c = FindCtrl(panel, control, st);
    if (c && c->kind != CTRL_TEXT_BOX) {
        *st = UI_ERR_WRONG_KIND;
        return nullptr;
    }
    return c;
}
} // namespace

// The text is stored as one line even if it holds '\n'. Appends (index -1 or the count) take the
// incremental path and return the new last index. A middle insert is bracketed by the
// before-change and inserted hooks, which get the old line count.
int InsertTextBoxLine(int panel, int control, int index, const char* text)
{
    UI_CALL();
    int st;
    Ctrl* c = TextBox(panel, control, &st);
    if (!c) return st;
    if (!text) return UI_ERR_BAD_VALUE;
    if (index < -1 || index > int(c->lines.size())) return UI_ERR_BAD_INDEX;
    if (index < 0 || index == int(c->lines.size())) {
        AppendTextBoxLine(*c, text);
        return int(c->lines.size()) - 1;
    }
    const int before = int(c->lines.size());
    TextBoxBeforeLineChange(*c);
    c->lines.insert(c->lines.begin() + index, text);
    TextBoxLineInserted(*c, index, text, before);
    return index;
}

int ReplaceTextBoxLine(int panel, int control, int index, const char* text)
{
    UI_CALL();
    int st;
    Ctrl* c = TextBox(panel, control, &st);
    if (!c) return st;
    if (!text) return UI_ERR_BAD_VALUE;
    if (index < 0 || index >= int(c->lines.size())) return UI_ERR_BAD_INDEX;
    c->lines[size_t(index)] = text;
    // A replaced line is shown by a full redraw rather than an incremental update.
    c->textBoxReset = true;
    MarkDirty(*c);
    return 0;
}

int DeleteTextBoxLines(int panel, int control, int first, int count)
{
    UI_CALL();
    int st;
    Ctrl* c = TextBox(panel, control, &st);
    if (!c) return st;
    int n = int(c->lines.size());
    if (first < 0 || first >= n) return UI_ERR_BAD_INDEX;
    int last = count < 0 ? n : std::min(n, first + count);
    // A count of 0 changes nothing, so the hooks are not called.
    if (last <= first) return 0;
    TextBoxBeforeLineChange(*c);
    c->lines.erase(c->lines.begin() + first, c->lines.begin() + last);
    TextBoxLinesDeleted(*c, first, last - first, n);
    return 0;
}

int ResetTextBox(int panel, int control, const char* text)
{
    UI_CALL();
    int st;
    Ctrl* c = TextBox(panel, control, &st);
    if (!c) return st;
    // A null text resets to zero lines, the same as "".
    ResetTextBoxModel(*c, text ? text : "");
    return 0;
}

int GetNumTextBoxLines(int panel, int control, int* count)
{
    UI_CALL();
    int st;
    Ctrl* c = TextBox(panel, control, &st);
    if (!c) return st;
    if (!count) return UI_ERR_BAD_VALUE;
    *count = int(c->lines.size());
    return 0;
}

int GetTextBoxLine(int panel, int control, int index, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = TextBox(panel, control, &st);
    if (!c) return st;
    if (index < 0 || index >= int(c->lines.size())) return UI_ERR_BAD_INDEX;
    return CopyOut(buffer, bufferSize, c->lines[size_t(index)]);
}

int SetNumericColorRamp(int panel, int control, const ColorMapEntry* entries, int hiColor, int numEntries)
{
    UI_CALL();
    int st;
    Ctrl* c = FindCtrl(panel, control, &st);
    if (!c) return st;
    if (c->kind != CTRL_NUMERIC_HSLIDE && c->kind != CTRL_NUMERIC) return UI_ERR_WRONG_KIND;
    // Zero entries with a null pointer is allowed and gives an empty ramp that is still marked as
    // set.
    if (numEntries < 0 || (numEntries > 0 && !entries)) return UI_ERR_BAD_VALUE;
    // The entries are copied, so the caller's array need not outlive the call; the widget is
    // repainted only if one exists.
    c->ramp.entries.assign(entries, entries + numEntries);
    c->ramp.hiColor = hiColor;
    c->ramp.set = true;
    if (c->widget) c->widget->update();
    return 0;
}
