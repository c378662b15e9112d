// Table control: typed cells, ranges, row/column/cell attributes and ring
// cell items in the run-time's model (the view is in UiTableView.cpp).
#include "window/toolkit/UiModel.h"

#include <QTableView>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "platform/core/TypedNumber.h"

namespace cz::ui {

namespace {

// Resolves a table control; any other kind gives UI_ERR_WRONG_KIND.
Ctrl* Table(int panel, int control, int* st)
{
    Ctrl* c = FindCtrl(panel, control, st);
    if (c && c->kind != CTRL_TABLE) {
        *st = UI_ERR_WRONG_KIND;
        return nullptr;
    }
    return c;
}

// Points are 1-based, with x the column and y the row, and both must lie inside the table.
TableCell* CellAt(Ctrl* c, Point p, int* st)
{
    if (p.y < 1 || p.y > c->table.rows || p.x < 1 || p.x > c->table.cols) {
        *st = UI_ERR_BAD_CELL;
        return nullptr;
    }
    return &c->table.at(p.y, p.x);
}

// A negative height or width means up to the end. Example: 10 rows, top 4, height -1 gives height
// 7, rows 4 to 10. r is changed in place, so callers loop over the resolved size; a zero size
// passes and touches nothing.
bool RangeOk(const Ctrl* c, Rect& r)
{
    if (r.height < 0) r.height = c->table.rows - r.top + 1;
    if (r.width < 0) r.width = c->table.cols - r.left + 1;
    return r.top >= 1 && r.left >= 1 && r.height >= 0 && r.width >= 0 && r.top + r.height - 1 <= c->table.rows &&
           r.left + r.width - 1 <= c->table.cols;
}

// A new cell of column c (1-based): the column's template for new rows of
// the master cell type, else a cell of cellType.
void MakeFresh(TableCell& dst, const TableData& t, int c, int cellType, bool newRow)
{
    // The column template applies only to added rows and only for the master cell type; new
    // columns and explicit types get a plain cell of cellType.
    if (cellType == VAL_USE_MASTER_CELL_TYPE && c - 1 < int(t.columnTemplate.size()) && newRow)
        dst = t.columnTemplate[size_t(c - 1)];
    else
        dst.type = cellType < 0 ? VAL_CELL_NUMERIC : cellType;
    // String, ring and button cells hold text, so their data type becomes VAL_STRING.
    if (dst.type == VAL_CELL_STRING || dst.type == VAL_CELL_RING || dst.type == VAL_CELL_BUTTON) dst.dataType = VAL_STRING;
}

// Rows added at the end or rows removed, the columns unchanged: the cells
// stay where they are and only the rows concerned are touched (a table of a
// million rows is filled and emptied in one pass). false for other changes.
bool ResizeRowsInPlace(TableData& t, int rows, int cols, int rowAt, int cellType)
{
    // Column changes and tables without columns go through the full rebuild in Resize.
    if (cols != t.cols || cols <= 0) return false;
    const size_t w = size_t(cols);
    if (rows > t.rows) {
        // Rows added anywhere but the end would shift cells, which this path cannot do.
        if (rowAt != t.rows + 1) return false;
        // Rows added piece by piece (a large table filled in parts) grow the
        // cells geometrically, not by a copy of the whole table per piece.
        const size_t need = size_t(rows) * w;
        // Example: capacity 1000 and a need of 1100 reserves max(1100, 1500) = 1500.
        if (t.cells.capacity() < need) t.cells.reserve(std::max(need, t.cells.capacity() + t.cells.capacity() / 2));
        for (int r = t.rows + 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) MakeFresh(t.cells.emplace_back(), t, c, cellType, true);
    } else if (rows < t.rows) {
        // The removed rows rowAt to rowAt + removed - 1 must lie inside the table. Cells are
        // stored row by row, so those rows form one contiguous run.
        if (rowAt < 1 || rowAt + (t.rows - rows) - 1 > t.rows) return false;
        const auto first = t.cells.begin() + std::ptrdiff_t(size_t(rowAt - 1) * w);
        t.cells.erase(first, first + std::ptrdiff_t(size_t(t.rows - rows) * w));
        // A table emptied of rows gives its memory back.
        if (rows == 0) t.cells.shrink_to_fit();
    }
    t.rows = rows;
    // Only the row attributes follow, because the columns are unchanged.
    t.rowAttrs.resize(size_t(rows));
    return true;
}

// Builds a new row-by-row cell array, leaving fresh cells at rowAt or colAt for an insert and
// skipping the cells there for a removal; every kept cell moves to its new place. Each caller in
// this file changes either rows or columns, not both.
void Resize(TableData& t, int rows, int cols, int rowAt, int colAt, int cellType)
{
    if (ResizeRowsInPlace(t, rows, cols, rowAt, cellType)) return;
    std::vector<TableCell> cells(size_t(rows) * size_t(cols));
    const int addR = rows - t.rows, addC = cols - t.cols;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            int srcR = r, srcC = c;
            bool fresh = false;
            // Example: 3 rows, 2 inserted at rowAt 2. New rows 2 and 3 are fresh, new row 4 reads
            // old row 2, and new row 5 reads old row 3.
            if (addR > 0) { if (r >= rowAt && r < rowAt + addR) fresh = true; else if (r >= rowAt + addR) srcR = r - addR; }
            if (addC > 0) { if (c >= colAt && c < colAt + addC) fresh = true; else if (c >= colAt + addC) srcC = c - addC; }
            // Example: 5 rows, 2 removed at rowAt 2. New row 2 reads old row 4, and new row 3
            // reads old row 5.
            if (addR < 0 && r >= rowAt) srcR = r - addR;
            if (addC < 0 && c >= colAt) srcC = c - addC;
            TableCell& dst = cells[size_t(r - 1) * size_t(cols) + size_t(c - 1)];
            if (fresh) {
                // addR > 0 tells MakeFresh these are new rows, so the column template can apply.
                MakeFresh(dst, t, c, cellType, addR > 0);
            } else {
                // Cells are moved rather than copied, since the old array is dropped right after.
                dst = std::move(t.cells[size_t(srcR - 1) * size_t(t.cols) + size_t(srcC - 1)]);
            }
        }
    }
    t.cells = std::move(cells);
    t.rows = rows;
    t.cols = cols;
    // Column attributes and templates are only grown or cut at the end here. Column inserts and
    // deletes then replace them with correctly shifted copies.
    t.columnAttrs.resize(size_t(cols));
    t.rowAttrs.resize(size_t(rows));
    t.columnTemplate.resize(size_t(cols));
}

// A non-null text sets the text and a null one sets the number; a cell of the other kind refuses
// either with UI_ERR_BAD_TYPE.
int SetCellValue(TableCell& cell, double num, const char* text)
{
    if (text) {
        if (cell.type == VAL_CELL_NUMERIC) return UI_ERR_BAD_TYPE;
        cell.text = text;
        if (cell.type == VAL_CELL_RING) {
            // A ring shows the first item of that label (none: no active item).
            auto it = std::find(cell.Ring().begin(), cell.Ring().end(), cell.text);
            // Example: items {"A","B","A"} with text "A" give ringIndex 0; text "C" gives -1 but
            // is still kept as the text.
            cell.ringIndex = it == cell.Ring().end() ? -1 : int(it - cell.Ring().begin());
        }
    } else {
        if (cell.type != VAL_CELL_NUMERIC) return UI_ERR_BAD_TYPE;
        // Integer data types coerce the number through CoerceToType, and real types store it
        // unchanged.
        cell.num = IsIntegerType(cell.dataType) ? CoerceToType(num, cell.dataType) : num;
    }
    return 0;
}

int SetCellAttr(TableCell& cell, int attr, const AttrValue& v)
{
    // Only the integer attributes use iv; a real limit such as 1e23 (the
    // minimum and maximum keep v.num) must not be converted unchecked.
    const int iv = std::isfinite(v.num) && std::fabs(v.num) < 2147483648.0 ? int(v.num) : 0;
    switch (attr) {
    case ATTR_CELL_TYPE:
        // The data type follows the cell type. Any non-numeric type forces VAL_STRING; on a return
        // to numeric, VAL_STRING becomes VAL_DOUBLE and any other numeric type is kept.
        cell.type = iv;
        if (iv != VAL_CELL_NUMERIC) cell.dataType = VAL_STRING;
        else if (cell.dataType == VAL_STRING) cell.dataType = VAL_DOUBLE;
        return 0;
    case ATTR_CELL_MODE: case ATTR_CTRL_MODE: cell.mode = iv; return 0;
    case ATTR_CELL_DIMMED: case ATTR_DIMMED: cell.dimmed = iv != 0; return 0;
    case ATTR_PRECISION: cell.precision = iv; return 0;
    case ATTR_TEXT_COLOR: cell.textColor = iv; return 0;
    case ATTR_TEXT_BGCOLOR: cell.bgColor = iv; return 0;
    case ATTR_DATA_TYPE: cell.dataType = iv; return 0;
    case ATTR_MIN_VALUE: cell.minV = v.num; return 0;
    case ATTR_MAX_VALUE: cell.maxV = v.num; return 0;
    // A text value sets text and a numeric value sets the number, with SetCellValue's type checks.
    case ATTR_CTRL_VAL: return v.isText ? SetCellValue(cell, 0, v.text.c_str()) : SetCellValue(cell, v.num, nullptr);
    case ATTR_CTRL_INDEX:
        // The active item of a ring cell by its position, so that items of one
        // label stay apart.
        if (cell.type != VAL_CELL_RING || v.isText) return UI_ERR_WRONG_KIND;
        if (iv < 0 || iv >= int(cell.Ring().size())) return UI_ERR_BAD_INDEX;
        cell.ringIndex = iv;
        // The text follows the chosen item, so text and index agree.
        cell.text = cell.Ring()[size_t(iv)];
        return 0;
    // Any other attribute is stored unchecked in the cell's attribute map.
    default: cell.EditAttrs()[attr] = v; return 0;
    }
}

int GetCellAttr(const TableCell& cell, int attr, AttrValue* v)
{
    *v = AttrValue{};
    switch (attr) {
    case ATTR_CELL_TYPE: v->num = cell.type; return 0;
    case ATTR_CELL_MODE: case ATTR_CTRL_MODE: v->num = cell.mode; return 0;
    case ATTR_CELL_DIMMED: case ATTR_DIMMED: v->num = cell.dimmed; return 0;
    case ATTR_PRECISION: v->num = cell.precision; return 0;
    case ATTR_TEXT_COLOR: v->num = cell.textColor; return 0;
    case ATTR_TEXT_BGCOLOR: v->num = cell.bgColor; return 0;
    case ATTR_DATA_TYPE: v->num = cell.dataType; return 0;
    case ATTR_MIN_VALUE: v->num = cell.minV; return 0;
    case ATTR_MAX_VALUE: v->num = cell.maxV; return 0;
    case ATTR_CTRL_INDEX:
        if (cell.type != VAL_CELL_RING) return UI_ERR_WRONG_KIND;
        v->num = cell.ringIndex;
        return 0;
    default: {
        const AttrMap& attrs = cell.Attrs();
        auto it = attrs.find(attr);
        if (it != attrs.end()) *v = it->second;
        return 0;
    }
    }
}

int CellAttr(int panel, int control, Point p, int attr, const AttrValue& v)
{
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableCell* cell = CellAt(c, p, &st);
    if (!cell) return st;
    // The control is marked dirty even when the attribute was refused.
    st = SetCellAttr(*cell, attr, v);
    MarkDirty(*c);
    return st;
}

int RangeAttr(int panel, int control, Rect r, int attr, const AttrValue& v)
{
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!RangeOk(c, r)) return UI_ERR_BAD_CELL;
    // The loop stops at the first refused cell; cells already changed keep their new values and
    // the control is not marked dirty.
    for (int row = r.top; row < r.top + r.height; ++row)
        for (int col = r.left; col < r.left + r.width; ++col)
            if ((st = SetCellAttr(c->table.at(row, col), attr, v)) < 0) return st;
    MarkDirty(*c);
    return 0;
}

int LineAttr(int panel, int control, int index, bool column, int attr, const AttrValue& v)
{
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableData& t = c->table;
    if (index < 1 || index > (column ? t.cols : t.rows)) return UI_ERR_BAD_CELL;
    AttrMap& m = column ? t.columnAttrs[size_t(index - 1)] : t.rowAttrs[size_t(index - 1)];
    // Labels, sizes and visibility belong to the line itself and go only into its map; the row and
    // column label ids are stored under ATTR_LABEL_TEXT.
    if (attr == ATTR_LABEL_TEXT || attr == ATTR_COLUMN_LABEL_TEXT || attr == ATTR_ROW_LABEL_TEXT || attr == ATTR_COLUMN_WIDTH ||
        attr == ATTR_ROW_HEIGHT || attr == ATTR_COLUMN_VISIBLE || attr == ATTR_VISIBLE) {
        m[attr == ATTR_COLUMN_LABEL_TEXT || attr == ATTR_ROW_LABEL_TEXT ? ATTR_LABEL_TEXT : attr] = v;
    } else {
        // A column or row attribute applies to all its cells (and to new rows).
        m[attr] = v;
        // Column attributes also go into the column template, so rows added later with the master
        // cell type inherit them; rows have no template.
        if (column) SetCellAttr(t.columnTemplate[size_t(index - 1)], attr, v);
        int n = column ? t.rows : t.cols;
        for (int k = 1; k <= n; ++k)
            if ((st = SetCellAttr(column ? t.at(k, index) : t.at(index, k), attr, v)) < 0) return st;
    }
    MarkDirty(*c);
    return 0;
}

} // namespace

namespace {

// What the user gives a numeric cell (typed text, or a number): taken,
// brought to the nearer limit (*limit gets the message, given after the
// commit), or refused with the message; messages name the cell.
bool TakeCellNumber(const Ctrl& table, Point p, const TableCell& cell, const char* typed, double num, double* out,
                    std::string* limit)
{
    // Limits apply only when min ≤ max; otherwise only the whole-number rule of integer data types
    // applies.
    cz::NumberRange range;
    range.whole = IsIntegerType(cell.dataType);
    if (cell.minV <= cell.maxV) {
        range.lo = cell.minV;
        range.hi = cell.maxV;
    }
    const std::string name = CellEntryName(table, p);
    const cz::NumberEntry e = typed ? cz::EnterTypedNumber(typed, range, name) : cz::EnterNumber(num, range, name);
    // A clamped entry is refused instead when the cell asks for range checking or the run-time
    // refuses clamped entries everywhere.
    const bool checkRange = LookInt(cell.Attrs(), ATTR_CHECK_RANGE, 0) != 0 || RT().refuseLimited;
    if (e.outcome == cz::ENTRY_REFUSED || (e.outcome == cz::ENTRY_LIMITED && checkRange)) {
        // The message quotes what was typed, or else the number in its shortest C-locale form.
        NoteUserEntry(cz::NumberRefusedMessage(name, range, typed ? typed : cz::ShortestRealC(num)));
        return false;
    }
    // A clamped value is still taken, and its message is handed back to be shown after the commit.
    if (e.outcome == cz::ENTRY_LIMITED) *limit = e.message;
    *out = e.value;
    return true;
}

// Applies a user's edit to a cell as the view would. Returns 1 when the value is committed, 0 when
// the edit is ignored or refused (a message may be noted), and a negative status for a bad control
// or cell.
int CommitCell(int panel, int control, Point p, double num, const char* typed, const char* text, int ringIndex)
{
    Ctrl* c = FindCtrl(panel, control);
    if (!c || c->kind != CTRL_TABLE) return UI_ERR_BAD_CONTROL;
    int st;
    TableCell* cell = CellAt(c, p, &st);
    if (!cell) return st;
    // Edits to dimmed cells, indicator cells or controls the user cannot operate are dropped
    // silently, with 0.
    if (!UserCanOperate(*c) || cell->dimmed || cell->mode == VAL_INDICATOR) return 0;
    if (PutBackWhileBusy(*c)) return 0;
    // Editing a cell makes it the active one first; that callback may change
    // the table, so the cell is looked up again.
    if (c->table.active.x != p.x || c->table.active.y != p.y) {
        if (!TableUserActivate(panel, control, p)) return UI_ERR_BAD_CONTROL;
        c = FindCtrl(panel, control);
        cell = CellAt(c, p, &st);
        if (!cell) return st;
        // The activation callback may also have dimmed the cell or disabled the control, so the
        // checks run again.
        if (!UserCanOperate(*c) || cell->dimmed || cell->mode == VAL_INDICATOR) return 0;
    }
    std::string limit;
    if (cell->type == VAL_CELL_NUMERIC) {
        // A refused entry leaves the cell showing its stored value.
        if (!TakeCellNumber(*c, p, *cell, typed, num, &num, &limit)) {
            // Marked dirty so the view draws the stored value over the refused text.
            MarkDirty(*c);
            return 0;
        }
        cell->num = num;
    } else if (cell->type == VAL_CELL_RING) {
        // A ring cell takes only one of its items.
        const int n = int(cell->Ring().size());
        // The index is used only when it is in range and, if text is given, names that text;
        // otherwise the first item with that label is taken. Example: items {"A","B"}, index 5,
        // text "B" gives index 1; text "C" drops the edit.
        if (ringIndex < 0 || ringIndex >= n || (text && cell->Ring()[size_t(ringIndex)] != text)) {
            const std::string chosen = text ? text : "";
            auto it = std::find(cell->Ring().begin(), cell->Ring().end(), chosen);
            if (it == cell->Ring().end()) return 0;
            ringIndex = int(it - cell->Ring().begin());
        }
        cell->ringIndex = ringIndex;
        cell->text = cell->Ring()[size_t(ringIndex)];
    } else if (cell->type != VAL_CELL_BUTTON) {
        // A text longer than the cell takes, or one no file keeps as typed,
        // is refused whole, never cut or changed.
        const std::string t = text ? text : "";
        const std::string refusal =
            TextEntryRefusal(CellEntryName(*c, p), t, LookInt(cell->Attrs(), ATTR_MAX_ENTRY_LENGTH, -1));
        if (!refusal.empty()) {
            NoteUserEntry(refusal);
            MarkDirty(*c);
            return 0;
        }
        cell->text = t;
    }
    // Saved now, because the callback raised below may change the table.
    const int type = cell->type, mode = cell->mode;
    // The committed cell becomes the active one even when no callback runs.
    c->table.active = p;
    MarkDirty(*c);
    // Only hot and validate cells and button cells raise EVENT_COMMIT, with the row and then the
    // column as event data.
    if (mode == VAL_HOT || mode == VAL_VALIDATE || type == VAL_CELL_BUTTON)
        RaiseCtrlEvent(panel, control, EVENT_COMMIT, p.y, p.x);
    // After the commit's callback, so that its status text does not hide it.
    if (!limit.empty()) NoteUserEntry(limit);
    return 1;
}

} // namespace

// For a value the view already holds as a number or a chosen item: numbers get the range check but
// are not parsed as text.
int TableCommitAsUser(int panel, int control, Point p, double num, const char* text, int ringIndex)
{
    return CommitCell(panel, control, p, num, nullptr, text, ringIndex);
}

int TableCommitTextAsUser(int panel, int control, Point p, const char* text)
{
    Ctrl* c = FindCtrl(panel, control);
    if (!c || c->kind != CTRL_TABLE) return UI_ERR_BAD_CONTROL;
    int st;
    TableCell* cell = CellAt(c, p, &st);
    if (!cell) return st;
    if (!text) return UI_ERR_BAD_VALUE;
    // Typed numbers are read whole in the C locale (platform/core/TypedNumber.h).
    if (cell->type != VAL_CELL_NUMERIC) return CommitCell(panel, control, p, 0.0, nullptr, text, -1);
    return CommitCell(panel, control, p, 0.0, text, nullptr, -1);
}

int SetTableCtrlAttr(Ctrl& c, int attr, const AttrValue& v)
{
    // Only the run state can be set here, and any non-zero value marks the table busy.
    if (attr == ATTR_TABLE_RUN_STATE) {
        c.table.runBusy = v.num != 0;
        MarkDirty(c);
        return 0;
    }
    return UI_ERR_BAD_ATTRIBUTE;
}

int GetTableCtrlAttr(Ctrl& c, int attr, AttrValue* v)
{
    switch (attr) {
    case ATTR_TABLE_RUN_STATE: v->num = c.table.runBusy; return 0;
    case ATTR_NUM_TABLE_ROWS: v->num = c.table.rows; return 0;
    case ATTR_NUM_TABLE_COLUMNS: v->num = c.table.cols; return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}

} // namespace cz::ui

using namespace cz::ui;

int InsertTableRows(int panel, int control, int index, int count, int cellType)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableData& t = c->table;
    // An index of -1 appends, and 1 to rows + 1 names the first new row, which is returned. A
    // count of 0 passes and changes nothing.
    if (count < 0 || index < -1 || index == 0 || index > t.rows + 1) return UI_ERR_BAD_VALUE;
    int at = index < 0 ? t.rows + 1 : index;
    // The column count is unchanged, so an append takes the in-place path and colAt 1 plays no
    // part.
    Resize(t, t.rows + count, t.cols, at, 1, cellType);
    MarkDirty(*c);
    return at;
}

// Reserves capacity only and adds no rows, which saves reallocations when rows are later appended
// piece by piece. A table without columns reserves only row attributes.
int ReserveTableRows(int panel, int control, int rows)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (rows < 0) return UI_ERR_BAD_VALUE;
    TableData& t = c->table;
    if (t.cols > 0) t.cells.reserve(size_t(rows) * size_t(t.cols));
    t.rowAttrs.reserve(size_t(rows));
    return 0;
}

int DeleteTableRows(int panel, int control, int index, int count)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableData& t = c->table;
    // Deleting all rows of an empty table returns 0 instead of a bad index.
    if (t.rows == 0 && count < 0) return 0;
    if (index < 1 || index > t.rows) return UI_ERR_BAD_CELL;
    // A negative or too large count deletes to the last row. Example: 10 rows, index 8, count 5
    // deletes rows 8 to 10.
    int n = count < 0 ? t.rows - index + 1 : std::min(count, t.rows - index + 1);
    // Row attributes are erased here and put back after Resize, which only cuts rowAttrs from the
    // end and so would keep the wrong ones.
    t.rowAttrs.erase(t.rowAttrs.begin() + (index - 1), t.rowAttrs.begin() + (index - 1 + n));
    auto rowAttrs = t.rowAttrs;
    Resize(t, t.rows - n, t.cols, index, 1, 0);
    t.rowAttrs = rowAttrs;
    // The active cell is reset to (0,0) only when its row lies past the new last row.
    if (t.active.y > t.rows) t.active = Point{0, 0};
    MarkDirty(*c);
    return 0;
}

int InsertTableColumns(int panel, int control, int index, int count, int cellType)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableData& t = c->table;
    if (count < 0 || index < -1 || index == 0 || index > t.cols + 1) return UI_ERR_BAD_VALUE;
    int at = index < 0 ? t.cols + 1 : index;
    // Templates and column attributes are shifted on copies and assigned after Resize, which only
    // adds or cuts them at the end.
    std::vector<TableCell> tmpl = t.columnTemplate;
    std::vector<AttrMap> attrs = t.columnAttrs;
    TableCell fresh;
    // Same type rule as MakeFresh: a negative type means numeric, and any non-numeric type holds
    // text.
    fresh.type = cellType < 0 ? VAL_CELL_NUMERIC : cellType;
    if (fresh.type != VAL_CELL_NUMERIC) fresh.dataType = VAL_STRING;
    tmpl.insert(tmpl.begin() + (at - 1), size_t(count), fresh);
    attrs.insert(attrs.begin() + (at - 1), size_t(count), AttrMap{});
    // fresh.type is passed, never the master type, so new columns never take a template from
    // MakeFresh.
    Resize(t, t.rows, t.cols + count, 1, at, fresh.type);
    t.columnTemplate = tmpl;
    t.columnAttrs = attrs;
    MarkDirty(*c);
    return at;
}

int DeleteTableColumns(int panel, int control, int index, int count)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableData& t = c->table;
    if (index < 1 || index > t.cols) return UI_ERR_BAD_CELL;
    // Same clamping as for rows: a negative or too large count deletes to the last column.
    int n = count < 0 ? t.cols - index + 1 : std::min(count, t.cols - index + 1);
    std::vector<TableCell> tmpl = t.columnTemplate;
    std::vector<AttrMap> attrs = t.columnAttrs;
    tmpl.erase(tmpl.begin() + (index - 1), tmpl.begin() + (index - 1 + n));
    attrs.erase(attrs.begin() + (index - 1), attrs.begin() + (index - 1 + n));
    Resize(t, t.rows, t.cols - n, 1, index, 0);
    t.columnTemplate = tmpl;
    t.columnAttrs = attrs;
    MarkDirty(*c);
    return 0;
}

int GetNumTableRows(int panel, int control, int* rows)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!rows) return UI_ERR_BAD_VALUE;
    *rows = c->table.rows;
    return 0;
}

int GetNumTableColumns(int panel, int control, int* columns)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!columns) return UI_ERR_BAD_VALUE;
    *columns = c->table.cols;
    return 0;
}

static int SetCell(int panel, int control, Point p, double num, const char* text)
{
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableCell* cell = CellAt(c, p, &st);
    if (!cell) return st;
    // A type mismatch leaves the table unmarked.
    if ((st = SetCellValue(*cell, num, text)) < 0) return st;
    MarkDirty(*c);
    return 0;
}

// An int value is stored as a double, and integer data types then coerce it.
int SetTableCellVal(int panel, int control, Point cell, int value) { UI_CALL(); return SetCell(panel, control, cell, value, nullptr); }
int SetTableCellVal(int panel, int control, Point cell, double value) { UI_CALL(); return SetCell(panel, control, cell, value, nullptr); }
int SetTableCellVal(int panel, int control, Point cell, const char* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    return SetCell(panel, control, cell, 0.0, value);
}

static const TableCell* GetCell(int panel, int control, Point p, int* st)
{
    Ctrl* c = Table(panel, control, st);
    return c ? CellAt(c, p, st) : nullptr;
}

int GetTableCellVal(int panel, int control, Point cell, int* value)
{
    UI_CALL();
    int st;
    const TableCell* k = GetCell(panel, control, cell, &st);
    if (!k) return st;
    if (k->type != VAL_CELL_NUMERIC || !value) return UI_ERR_BAD_TYPE;
    *value = int(std::trunc(k->num));
    return 0;
}

int GetTableCellVal(int panel, int control, Point cell, double* value)
{
    UI_CALL();
    int st;
    const TableCell* k = GetCell(panel, control, cell, &st);
    if (!k) return st;
    if (k->type != VAL_CELL_NUMERIC || !value) return UI_ERR_BAD_TYPE;
    *value = k->num;
    return 0;
}

int GetTableCellVal(int panel, int control, Point cell, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    const TableCell* k = GetCell(panel, control, cell, &st);
    if (!k) return st;
    if (k->type == VAL_CELL_NUMERIC) return UI_ERR_BAD_TYPE;
    // Any non-numeric cell can be read as text, ring and button cells included.
    return CopyOut(buffer, bufferSize, k->text);
}

int GetTableCellValLength(int panel, int control, Point cell, int* length)
{
    UI_CALL();
    int st;
    const TableCell* k = GetCell(panel, control, cell, &st);
    if (!k) return st;
    if (k->type == VAL_CELL_NUMERIC) return UI_ERR_BAD_TYPE;
    if (!length) return UI_ERR_BAD_VALUE;
    *length = int(std::min<size_t>(k->text.size(), size_t(INT_MAX)));
    return 0;
}

// values holds height × width entries, row by row when rowMajor is set and column by column
// otherwise. Example: a 2×3 range at i=1, j=0 uses index 3 row by row and index 1 column by
// column.
template <typename T>
static int SetRange(int panel, int control, Rect r, const T* values, int rowMajor)
{
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!values || !RangeOk(c, r)) return UI_ERR_BAD_CELL;
    for (int i = 0; i < r.height; ++i)
        for (int j = 0; j < r.width; ++j) {
            size_t k = rowMajor ? size_t(i) * size_t(r.width) + size_t(j) : size_t(j) * size_t(r.height) + size_t(i);
            TableCell& cell = c->table.at(r.top + i, r.left + j);
            // A null string in the array is stored as empty text.
            if constexpr (std::is_same_v<T, const char*>) st = SetCellValue(cell, 0.0, values[k] ? values[k] : "");
            else st = SetCellValue(cell, double(values[k]), nullptr);
            // Stops at the first type mismatch; earlier cells keep their new values and the table
            // is not marked dirty.
            if (st < 0) return st;
        }
    MarkDirty(*c);
    return 0;
}

int SetTableCellRangeVals(int panel, int control, Rect range, const double* values, int rowMajor) { UI_CALL(); return SetRange(panel, control, range, values, rowMajor); }
int SetTableCellRangeVals(int panel, int control, Rect range, const int* values, int rowMajor) { UI_CALL(); return SetRange(panel, control, range, values, rowMajor); }
int SetTableCellRangeVals(int panel, int control, Rect range, const char* const* values, int rowMajor) { UI_CALL(); return SetRange(panel, control, range, values, rowMajor); }

int GetTableCellRangeVals(int panel, int control, Rect r, double* values, int rowMajor)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!values || !RangeOk(c, r)) return UI_ERR_BAD_CELL;
    for (int i = 0; i < r.height; ++i)
        for (int j = 0; j < r.width; ++j) {
            const TableCell& cell = c->table.at(r.top + i, r.left + j);
            // A non-numeric cell anywhere in the range fails the read, with values partly filled.
            if (cell.type != VAL_CELL_NUMERIC) return UI_ERR_BAD_TYPE;
            values[rowMajor ? size_t(i) * size_t(r.width) + size_t(j) : size_t(j) * size_t(r.height) + size_t(i)] = cell.num;
        }
    return 0;
}

// Fills go through ATTR_CTRL_VAL, so each cell gets SetCellValue's type check.
int FillTableCellRange(int panel, int control, Rect range, double value)
{
    UI_CALL();
    return RangeAttr(panel, control, range, ATTR_CTRL_VAL, AttrValue{false, value, {}});
}

int FillTableCellRange(int panel, int control, Rect range, const char* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    return RangeAttr(panel, control, range, ATTR_CTRL_VAL, AttrValue{true, 0.0, value});
}

int SetTableCellAttribute(int panel, int control, Point cell, int attr, int value) { UI_CALL(); return CellAttr(panel, control, cell, attr, AttrValue{false, double(value), {}}); }
int SetTableCellAttribute(int panel, int control, Point cell, int attr, double value) { UI_CALL(); return CellAttr(panel, control, cell, attr, AttrValue{false, value, {}}); }
int SetTableCellAttribute(int panel, int control, Point cell, int attr, const char* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    return CellAttr(panel, control, cell, attr, AttrValue{true, 0.0, value});
}

static int GetCellAttrOut(int panel, int control, Point p, int attr, AttrValue* v)
{
    int st;
    const TableCell* k = GetCell(panel, control, p, &st);
    return k ? GetCellAttr(*k, attr, v) : st;
}

int GetTableCellAttribute(int panel, int control, Point cell, int attr, int* value)
{
    UI_CALL();
    AttrValue v;
    int st = GetCellAttrOut(panel, control, cell, attr, &v);
    if (st < 0) return st;
    if (v.isText || !value) return UI_ERR_BAD_TYPE;
    *value = int(v.num);
    return 0;
}

int GetTableCellAttribute(int panel, int control, Point cell, int attr, double* value)
{
    UI_CALL();
    AttrValue v;
    int st = GetCellAttrOut(panel, control, cell, attr, &v);
    if (st < 0) return st;
    if (v.isText || !value) return UI_ERR_BAD_TYPE;
    *value = v.num;
    return 0;
}

int GetTableCellAttribute(int panel, int control, Point cell, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    // The entry name is computed from the table and the position and is not stored as an
    // attribute.
    if (attr == ATTR_ENTRY_NAME) {
        int st;
        Ctrl* c = Table(panel, control, &st);
        if (!c) return st;
        if (!CellAt(c, cell, &st)) return st;
        return CopyOut(buffer, bufferSize, CellEntryName(*c, cell));
    }
    AttrValue v;
    int st = GetCellAttrOut(panel, control, cell, attr, &v);
    if (st < 0) return st;
    // Reading a numeric attribute as text yields v's empty text.
    return CopyOut(buffer, bufferSize, v.text);
}

int SetTableCellRangeAttribute(int panel, int control, Rect range, int attr, int value) { UI_CALL(); return RangeAttr(panel, control, range, attr, AttrValue{false, double(value), {}}); }
int SetTableCellRangeAttribute(int panel, int control, Rect range, int attr, const char* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    return RangeAttr(panel, control, range, attr, AttrValue{true, 0.0, value});
}

int SetTableColumnAttribute(int panel, int control, int column, int attr, int value) { UI_CALL(); return LineAttr(panel, control, column, true, attr, AttrValue{false, double(value), {}}); }
int SetTableColumnAttribute(int panel, int control, int column, int attr, double value) { UI_CALL(); return LineAttr(panel, control, column, true, attr, AttrValue{false, value, {}}); }
int SetTableColumnAttribute(int panel, int control, int column, int attr, const char* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    return LineAttr(panel, control, column, true, attr, AttrValue{true, 0.0, value});
}

int GetTableColumnAttribute(int panel, int control, int column, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (column < 1 || column > c->table.cols || !value) return UI_ERR_BAD_CELL;
    *value = LookInt(c->table.columnAttrs[size_t(column - 1)], attr, 0);
    return 0;
}

int GetTableColumnAttribute(int panel, int control, int column, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (column < 1 || column > c->table.cols) return UI_ERR_BAD_CELL;
    // Column labels are read under ATTR_LABEL_TEXT, where LineAttr stores them.
    if (attr == ATTR_COLUMN_LABEL_TEXT) attr = ATTR_LABEL_TEXT;
    return CopyOut(buffer, bufferSize, LookText(c->table.columnAttrs[size_t(column - 1)], attr, ""));
}

int SetTableRowAttribute(int panel, int control, int row, int attr, int value) { UI_CALL(); return LineAttr(panel, control, row, false, attr, AttrValue{false, double(value), {}}); }
int SetTableRowAttribute(int panel, int control, int row, int attr, const char* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    return LineAttr(panel, control, row, false, attr, AttrValue{true, 0.0, value});
}

int GetTableRowAttribute(int panel, int control, int row, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (row < 1 || row > c->table.rows || !value) return UI_ERR_BAD_CELL;
    *value = LookInt(c->table.rowAttrs[size_t(row - 1)], attr, 0);
    return 0;
}

int SetActiveTableCell(int panel, int control, Point cell)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!CellAt(c, cell, &st)) return st;
    // Sets the active cell without raising an event, unlike a user edit.
    c->table.active = cell;
    MarkDirty(*c);
    return 0;
}

int SetTableCellBitmap(int panel, int control, Point cell, int bitmap)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableCell* k = CellAt(c, cell, &st);
    if (!k) return st;
    QPixmap picture;
    // Bitmap 0 clears the picture; any other id must name a loaded bitmap, which is converted to a
    // pixmap.
    if (bitmap) {
        auto it = RT().bitmaps.find(bitmap);
        if (it == RT().bitmaps.end()) return UI_ERR_BAD_BITMAP;
        picture = QPixmap::fromImage(it->second);
    }
    // When both the new and the old picture are empty, EditPicture is not called.
    if (!picture.isNull() || !k->Picture().isNull()) k->EditPicture() = picture;
    MarkDirty(*c);
    return 0;
}

int GetActiveTableCell(int panel, int control, Point* cell)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!cell) return UI_ERR_BAD_VALUE;
    *cell = c->table.active;
    return 0;
}

int GetTableCellFromPoint(int panel, int control, Point point, Point* cell)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    if (!cell) return UI_ERR_BAD_VALUE;
    *cell = Point{0, 0};
    // Flushed first, so the view's rows and columns match the model before the hit test.
    FlushTable(*c);
    auto* w = dynamic_cast<QTableView*>(c->widget.data());
    if (!w) return 0;
    // The point is in the control's coordinates and is mapped into the viewport, where the cells
    // are laid out; a point on a header or outside the cells leaves (0,0).
    QModelIndex mi = w->indexAt(w->viewport()->mapFrom(w, QPoint(point.x, point.y)));
    // Qt's 0-based row and column become a 1-based Point with x as the column.
    if (mi.isValid()) *cell = Point{mi.column() + 1, mi.row() + 1};
    return 0;
}

int InsertTableCellRingItem(int panel, int control, Point cell, int index, const char* label)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableCell* k = CellAt(c, cell, &st);
    if (!k) return st;
    if (k->type != VAL_CELL_RING) return UI_ERR_WRONG_KIND;
    if (!label || index < -1 || index > int(k->Ring().size())) return UI_ERR_BAD_INDEX;
    // An index of -1 appends; the item's position is returned.
    int at = index < 0 ? int(k->Ring().size()) : index;
    k->EditRing().insert(k->EditRing().begin() + at, label);
    // The active item keeps its label, because inserts at or before it raise its index; -1 stays
    // -1.
    if (k->ringIndex >= at) ++k->ringIndex;
    // The first item added to an empty cell becomes its value.
    if (k->text.empty() && k->Ring().size() == 1) {
        k->text = label;
        k->ringIndex = 0;
    }
    MarkDirty(*c);
    return at;
}

int DeleteTableCellRingItems(int panel, int control, Point cell, int index, int count)
{
    UI_CALL();
    int st;
    Ctrl* c = Table(panel, control, &st);
    if (!c) return st;
    TableCell* k = CellAt(c, cell, &st);
    if (!k) return st;
    if (k->type != VAL_CELL_RING) return UI_ERR_WRONG_KIND;
    int n = int(k->Ring().size());
    // An empty ring accepts any index and does nothing.
    if (n == 0) return 0;
    if (index < 0 || index >= n) return UI_ERR_BAD_INDEX;
    // Example: items 0 to 5, index 1, count 2 gives last 3; ringIndex 4 becomes 2, and ringIndex 2
    // becomes -1.
    int last = count < 0 ? n : std::min(n, index + count);
    k->EditRing().erase(k->EditRing().begin() + index, k->EditRing().begin() + last);
    if (k->ringIndex >= last) k->ringIndex -= last - index;
    else if (k->ringIndex >= index) k->ringIndex = -1;
    MarkDirty(*c);
    return 0;
}

int GetNumTableCellRingItems(int panel, int control, Point cell, int* count)
{
    UI_CALL();
    int st;
    const TableCell* k = GetCell(panel, control, cell, &st);
    if (!k) return st;
    // A null count is also reported as UI_ERR_WRONG_KIND.
    if (k->type != VAL_CELL_RING || !count) return UI_ERR_WRONG_KIND;
    *count = int(k->Ring().size());
    return 0;
}
