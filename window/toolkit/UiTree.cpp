// Tree control. Items live in the model as one list in depth-first display
// order (each with its level); the widget is rebuilt from it when it changes.
#include "window/toolkit/UiModel.h"
#include "platform/core/LookAside.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace cz::ui {

namespace {

// Each widget item stores its position in the item list under this role, so clicks, keys, checks
// and expansion map back to the model. FlushTree rebuilds every widget item, so these positions
// always match the list as of the last flush.
constexpr int kIndexRole = Qt::UserRole + 1;

// One past the last descendant of item i.
int SubtreeEnd(const TreeData& t, int i)
{
    // Scans forward while items sit deeper than item i. For example, with levels [0,1,2,1,0] and
    // i=1, j stops at 3 because level 1 is not deeper than 1, so the subtree is 1..2. The last
    // item at any level runs to the list's size.
    int lvl = t.items[size_t(i)].level;
    int j = i + 1;
    while (j < int(t.items.size()) && t.items[size_t(j)].level > lvl) ++j;
    return j;
}

int ParentOf(const TreeData& t, int i)
{
    // The parent is the nearest earlier item with a smaller level. For example, with levels
    // [0,1,2,1] and i=3, index 2 (level 2) and index 1 (level 1) are passed over and 0 is
    // returned. A top-level item gets -1.
    int lvl = t.items[size_t(i)].level;
    for (int j = i - 1; j >= 0; --j)
        if (t.items[size_t(j)].level < lvl) return j;
    return -1;
}

// The base itself when free, else "base#n": the suffix search goes on from
// the last n given for this base (a freed suffix below it is not given
// again), so a list of many equal labels is tagged in linear time. The
// counts start again once the tree's tags were cleared.
std::string UniqueTag(TreeData& t, const std::string& base)
{
    if (t.tags.empty()) t.tagSuffix.clear();
    std::string tag = base;
    if (t.tags.count(tag)) {
        // The counter is created at 0 on the first clash for a base, so the first suffix tried is
        // "#1". For example, with "a" taken the search gives "a#1"; a later "a" starts at "a#2".
        int& n = t.tagSuffix[base];
        do tag = base + "#" + std::to_string(++n);
        while (t.tags.count(tag));
    }
    t.tags.insert(tag);
    return tag;
}

// Tree widget that turns Qt signals and input into model changes and control events. It holds the
// panel and control ids, not a Ctrl pointer, and after raising an event it looks the control up
// again before touching it.
class TreeView : public QTreeWidget {
public:
    TreeView(int panel, int control, QWidget* parent) : QTreeWidget(parent), panel_(panel), control_(control)
    {
        setHeaderHidden(true);
        setRootIsDecorated(true);
        // itemChanged also fires for programmatic changes, such as the check states set in
        // FlushTree; syncing drops those. Only column 0 carries a check box, so other columns are
        // ignored. TreeSetMarkStateAsUser may decline the change and mark the control dirty, which
        // redraws the model's state over the widget's.
        connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int col) {
            if (col != 0 || syncing) return;
            int index = it->data(0, kIndexRole).toInt();
            int state = it->checkState(0) == Qt::Checked ? 1 : 0;
            TreeSetMarkStateAsUser(panel_, control_, index, state);
        });
        // Both signals also fire for setExpanded during FlushTree; Expand ignores those while
        // syncing is set.
        connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) { Expand(it, true); });
        connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) { Expand(it, false); });
    }
    // Set only while FlushTree rebuilds the widget, so that signals emitted by the rebuild are not
    // taken as user actions.
    bool syncing = false;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // The base handler runs first, so the widget's current item already follows the press.
        QTreeWidget::mousePressEvent(e);
        Ctrl* c = FindCtrl(panel_, control_);
        if (!c || !UserCanOperate(*c)) return;
        QPoint p = e->position().toPoint();
        QTreeWidgetItem* it = itemAt(p);
        int picked = -1;
        if (it && e->button() == Qt::LeftButton) {
            picked = it->data(0, kIndexRole).toInt();
            // A press on the item that is already active, or on an index outside the list, raises
            // only the click event and no selection change.
            if (picked == c->tree.active || picked < 0 || picked >= int(c->tree.items.size())) picked = -1;
            // While another callback runs none can follow the pick: the
            // highlight goes back to the active item.
            else if (PutBackWhileBusy(*c)) return;
            else c->tree.active = picked;
        }
        // itemAt works in viewport coordinates, while the events report points in the whole
        // control, including the header. For example, with a 20-pixel header, a viewport point
        // (5,10) is reported near (5,30).
        QPoint inCtrl = viewport()->mapTo(this, p);
        // The click events carry y as data1 and x as data2.
        int ev = e->button() == Qt::RightButton ? EVENT_RIGHT_CLICK : EVENT_LEFT_CLICK;
        RaiseCtrlEvent(panel_, control_, ev, inCtrl.y(), inCtrl.x());
        // The selection change follows the click event, and only if the click's callback left the
        // control in place.
        if (picked >= 0 && FindCtrl(panel_, control_)) RaiseCtrlEvent(panel_, control_, EVENT_SELECTION_CHANGE, picked, 0);
    }
    // A key that moves the highlight (an arrow, Home, End, a page, a typed
    // letter) selects the item as a click does: it becomes the active item
    // and the selection change is raised, with data2 1 for the keyboard (no
    // click event comes with it). Return on an item is its double click: a
    // group opens or closes and the item commits; it never reaches the
    // panel's default button.
    void keyPressEvent(QKeyEvent* e) override
    {
        Ctrl* c = FindCtrl(panel_, control_);
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // On an inoperable control, and for Return when nothing is current, the stock key handling
        // applies.
        if (!c || !UserCanOperate(*c) || (enter && !currentItem())) return QTreeWidget::keyPressEvent(e);
        if (enter) {
            e->accept();
            QTreeWidgetItem* it = currentItem();
            const int index = it->data(0, kIndexRole).toInt();
            // Return acts only on the model's active item; if the widget's current item differs,
            // the key is accepted and nothing happens.
            if (index != c->tree.active) return;
            // An unread folder has no children yet but shows the indicator. Opening it emits
            // itemExpanded, which goes through Expand and reads the folder.
            if (it->childCount() > 0 || it->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
                it->setExpanded(!it->isExpanded());
            // Toggling expansion can raise events and change the model, so the control and its
            // active item are checked again before committing.
            if ((c = FindCtrl(panel_, control_)) != nullptr && c->tree.active == index)
                RaiseCtrlEvent(panel_, control_, EVENT_COMMIT, index, 0);
            return;
        }
        // The base handler moves the current item first; the new current item is then read below.
        QTreeWidget::keyPressEvent(e);
        if ((c = FindCtrl(panel_, control_)) == nullptr) return;
        QTreeWidgetItem* now = currentItem();
        const int index = now ? now->data(0, kIndexRole).toInt() : -1;
        // An index that is the active one already, or that no item has, ends here with no event.
        if (index < 0 || index >= int(c->tree.items.size()) || index == c->tree.active) return;
        // While a callback runs none can follow the move: the highlight
        // goes back to the active item.
        if (PutBackWhileBusy(*c)) return;
        c->tree.active = index;
        RaiseCtrlEvent(panel_, control_, EVENT_SELECTION_CHANGE, index, 1);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The stock double click runs first and may toggle expansion. The commit goes to the
        // active item, which the preceding press has set.
        QTreeWidget::mouseDoubleClickEvent(e);
        Ctrl* c = FindCtrl(panel_, control_);
        if (!c || !UserCanOperate(*c)) return;
        QPoint inCtrl = viewport()->mapTo(this, e->position().toPoint());
        RaiseCtrlEvent(panel_, control_, EVENT_LEFT_DOUBLE_CLICK, inCtrl.y(), inCtrl.x());
        // The commit uses the active index even when the double click's point is on no item.
        if (c->tree.active >= 0) RaiseCtrlEvent(panel_, control_, EVENT_COMMIT, c->tree.active, 0);
    }

    // A cell text cut by its column shows whole as its tooltip.
    bool viewportEvent(QEvent* e) override
    {
        // Returning true for every tooltip event keeps the base class from showing any tooltip of
        // its own.
        if (e->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(e);
        auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.data(Qt::DisplayRole).toString();
        // Passing the cell's rectangle makes the tooltip close once the pointer leaves that cell.
        if (!text.isEmpty() && CutText(index)) QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        else QToolTip::hideText();
        return true;
    }

public:
    // Whether the cell's text is wider than the room its column leaves it.
    QModelIndex IndexOf(int item, int column) const
    {
        // Finds the widget index for a model item by walking every widget item, collapsed ones
        // included. It returns an invalid index when no widget item carries that position, so
        // callers flush first.
        for (QTreeWidgetItemIterator wi(const_cast<TreeView*>(this)); *wi; ++wi)
            if ((*wi)->data(0, kIndexRole).toInt() == item) return indexFromItem(*wi, column);
        return {};
    }
    bool CutText(const QModelIndex& index) const
    {
        // Whether the cell's text is wider than the room its column leaves it. The delegate's
        // preferred width, computed with the view's own item options, is compared with the
        // rectangle the view gives the cell.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        const QSize need = itemDelegateForIndex(index)->sizeHint(option, index);
        return need.width() > option.rect.width();
    }

private:
    void Expand(QTreeWidgetItem* it, bool expand)
    {
        // Expansion changes made by FlushTree come back here while syncing is set and are ignored.
        if (syncing) return;
        Ctrl* c = FindCtrl(panel_, control_);
        int index = it->data(0, kIndexRole).toInt();
        if (!c || index < 0 || index >= int(c->tree.items.size())) return;
        // The model's flag is updated before the event is raised, so the callback reads the new
        // state.
        c->tree.items[size_t(index)].collapsed = !expand;
        // Only an expansion can read a folder. The widget is marked for rebuilding only when the
        // reading changed the list; a plain expand or collapse is already on screen.
        if (expand && LoadFolderChildren(*c, index) > 0) MarkDirty(*c);
        RaiseCtrlEvent(panel_, control_, expand ? EVENT_EXPAND : EVENT_COLLAPSE, index, 0);
    }
    // Ids of the owning panel and control, resolved through FindCtrl at each use.
    int panel_, control_;
};

// A control of another kind gives null with UI_ERR_WRONG_KIND in *st. Callers return *st whenever
// this gives null.
Ctrl* Tree(int panel, int control, int* st)
{
    Ctrl* c = FindCtrl(panel, control, st);
    if (c && c->kind != CTRL_TREE) {
        *st = UI_ERR_WRONG_KIND;
        return nullptr;
    }
    return c;
}

// The pointer refers into the item vector, so any insert or erase in the list, including a folder
// reading, leaves it dangling.
TreeItem* Item(Ctrl* c, int index, int* st)
{
    if (index < 0 || index >= int(c->tree.items.size())) {
        *st = UI_ERR_BAD_ITEM;
        return nullptr;
    }
    return &c->tree.items[size_t(index)];
}

// The longest a folder's reading keeps the window waiting: a mount beside
// the folders shown that does not answer (a share whose server is gone)
// costs this once per reading, never the window itself.
constexpr int kFolderLookMs = 1000;

// A cell's face and text on the tree's background (base): a face of its
// own (the mark of a current item) stands out from base, and the text,
// its own colour or else the platform's, reads on what lies under it.
void PaintCell(QTreeWidgetItem* q, int column, int background, bool ownInk, int ink, const QColor& base)
{
    // The VAL_TRANSPARENT bit in the background means the cell has no face of its own. An empty
    // brush then restores the widget's default.
    const bool faced = !(background & VAL_TRANSPARENT);
    const QColor face = faced ? VisibleMark(RgbColor(background), base) : base;
    q->setBackground(column, faced ? QBrush(face) : QBrush());
    const QColor text = ownInk ? RgbColor(ink) : QApplication::palette().color(QPalette::Text);
    // Whenever the cell has a face or its own text colour, the text colour is passed through
    // ReadableInk against the face. Otherwise the default brush leaves the widget's palette in
    // charge.
    if (ownInk || faced) q->setForeground(column, QBrush(ReadableInk(text, {face})));
    else q->setForeground(column, QBrush());
}

} // namespace

// FlushTree finds its widget by dynamic_cast to TreeView, so tree controls need a widget made
// here.
QWidget* NewTreeWidget(int panel, int control, QWidget* parent) { return new TreeView(panel, control, parent); }

// Rebuilds the whole widget from the model: columns and headers first, then one widget item per
// list entry, then expansion, current item and scroll position. syncing stays set throughout, so
// the rebuild's own signals are ignored.
void FlushTree(Ctrl& c)
{
    auto* w = dynamic_cast<TreeView*>(c.widget.data());
    if (!w) return;
    TreeData& t = c.tree;
    w->syncing = true;
    // The tree drawn again keeps its place, so that the item under a click
    // is still the one a look-up of the click's point names.
    const int scrollX = w->horizontalScrollBar()->value(), scrollY = w->verticalScrollBar()->value();
    // Clearing drops every widget item, so each kIndexRole value written below is fresh.
    w->clear();
    w->setColumnCount(std::max(1, t.columns));
    w->setHeaderHidden(!LookInt(c.look, ATTR_COLUMN_LABELS_VISIBLE, 0));
    QStringList headers;
    for (int col = 0; col < std::max(1, t.columns); ++col) {
        headers << QStr(LookText(t.columnAttrs[col], ATTR_LABEL_TEXT, ""));
        int width = LookInt(t.columnAttrs[col], ATTR_COLUMN_WIDTH, 0);
        // A width of 0, or none set, leaves the column at its present width.
        if (width > 0) w->setColumnWidth(col, width);
    }
    w->setHeaderLabels(headers);
    // stack holds the last widget item seen at each level. After resizing to an item's level,
    // stack.back() is its parent. For example, with levels [0,1,1,0]: item 0 is top-level, giving
    // [q0]; item 1 resizes to [q0] and hangs under q0; item 2 does the same; item 3 resizes to []
    // and is top-level.
    std::vector<QTreeWidgetItem*> stack;
    const bool showMarks = LookInt(c.look, ATTR_SHOW_MARKS, 1) != 0;
    // The application's palette, which the tree follows (its own copy only
    // after a change of the desktop's theme has been passed on).
    const QColor base = QApplication::palette(w).color(QPalette::Base);
    for (size_t i = 0; i < t.items.size(); ++i) {
        const TreeItem& it = t.items[i];
        stack.resize(size_t(std::max(0, it.level)));
        // A level more than one deeper than the item before leaves a null slot after resize, and
        // such an item is placed at top level.
        QTreeWidgetItem* q = stack.empty() || !stack.back() ? new QTreeWidgetItem(w) : new QTreeWidgetItem(stack.back());
        q->setData(0, kIndexRole, int(i));
        for (size_t col = 0; col < it.cellText.size(); ++col) q->setText(int(col), QStr(it.cellText[col]));
        // Cell looks are painted column by column. A background set on the whole item then
        // repaints column 0 below, keeping column 0's own text colour if it has one.
        for (const auto& [col, look] : it.cellAttrs)
            PaintCell(q, col, LookInt(look, ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT), look.count(ATTR_LABEL_COLOR) != 0,
                      LookInt(look, ATTR_LABEL_COLOR, 0), base);
        if (it.attrs.count(ATTR_LABEL_BGCOLOR)) {
            const AttrMap* cell0 = it.cellAttrs.count(0) ? &it.cellAttrs.at(0) : nullptr;
            const bool ownInk = cell0 && cell0->count(ATTR_LABEL_COLOR);
            PaintCell(q, 0, LookInt(it.attrs, ATTR_LABEL_BGCOLOR, VAL_TRANSPARENT), ownInk,
                      ownInk ? LookInt(*cell0, ATTR_LABEL_COLOR, 0) : 0, base);
        }
        // Setting a check state makes the item checkable and emits itemChanged, which syncing
        // swallows.
        if (it.markType == VAL_MARK_CHECK && showMarks) q->setCheckState(0, it.markState ? Qt::Checked : Qt::Unchecked);
        // The collapsed image applies only while collapsed and when one is set. An image index
        // outside the list draws no icon.
        int img = it.collapsed && it.collapsedImage >= 0 ? it.collapsedImage : it.image;
        if (img >= 0 && img < int(t.images.size())) q->setIcon(0, QIcon(t.images[size_t(img)]));
        q->setDisabled(it.dimmed);
        // An unread folder has no children yet; the forced indicator lets the user open it.
        if (it.folderPending) q->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        stack.push_back(q);
    }
    // expansion after the whole tree exists
    QTreeWidgetItem* active = nullptr;
    // The iterator visits items depth-first, matching the list order. Only at this point do the
    // items have their children, so expanding them here takes effect.
    QTreeWidgetItemIterator wi(w);
    while (*wi) {
        int i = (*wi)->data(0, kIndexRole).toInt();
        (*wi)->setExpanded(!t.items[size_t(i)].collapsed);
        if (i == t.active) {
            w->setCurrentItem(*wi);
            active = *wi;
        }
        ++wi;
    }
    // Laying out first brings the scroll ranges up to the new content before the old values go
    // back. scrollToItem then moves only when the active item is out of view.
    w->doItemsLayout();
    w->horizontalScrollBar()->setValue(scrollX);
    w->verticalScrollBar()->setValue(scrollY);
    if (active) w->scrollToItem(active);
    w->syncing = false;
}

// Lists the folder behind an item and merges the result into its children by full-path tag, so
// children that are kept stay open along with their subtrees and states. Returns the number of
// children added and removed, plus changes of expand marks; it returns 0 when the control is no
// folder browser or the index is bad.
int LoadFolderChildren(Ctrl& c, int index)
{
    TreeData& t = c.tree;
    if (!t.folderBrowser || index < 0 || index >= int(t.items.size())) return 0;
    // Every reading lists the folder again: folders made or removed while the
    // program runs show the next time the item is expanded or re-read.
    int marked = t.items[size_t(index)].folderPending ? 1 : 0;
    t.items[size_t(index)].folderPending = false;
    // The tag of a folder item is its full path.
    const QString path = QStr(t.items[size_t(index)].tag);
    const int level = t.items[size_t(index)].level + 1;
    const int first = index + 1;
    const int end = SubtreeEnd(t, index);
    // The children read before, by tag, each with the extent of its subtree.
    std::map<std::string, std::pair<int, int>> known;
    // The loop steps from subtree to subtree, so only direct children are recorded, each as tag to
    // [start, end).
    for (int i = first; i < end; i = SubtreeEnd(t, i))
        if (t.items[size_t(i)].level == level) known.emplace(t.items[size_t(i)].tag, std::make_pair(i, SubtreeEnd(t, i)));
    // The active item is remembered by tag because the reading shifts positions inside this
    // subtree.
    const std::string activeTag = t.active >= first && t.active < end ? t.items[size_t(t.active)].tag : std::string();

    std::vector<TreeItem> merged;
    int added = 0;
    // The merged children follow the order of the listing, so kept children are reordered to match
    // it.
    for (const cz::SubFolder& sub : cz::ListSubFolders(StdStr(path), kFolderLookMs)) {
        const QString name = QStr(sub.name);
        const QString full = QDir(path).absoluteFilePath(name);
        // Kept children are matched by full path. A new child's tag is that path unless UniqueTag
        // has to add a suffix.
        auto kept = known.find(StdStr(full));
        if (kept != known.end()) {
            const auto [from, to] = kept->second;
            TreeItem& head = t.items[size_t(from)];
            // A folder not read yet shows an expand mark only when it has
            // sub-folders now.
            if (to == from + 1) {
                const bool pending = sub.hasSubFolders;
                marked += pending != head.folderPending;
                head.folderPending = pending;
            }
            // The items moved out stay behind as empty shells in the old range, which is erased
            // below.
            for (int i = from; i < to; ++i) merged.push_back(std::move(t.items[size_t(i)]));
            known.erase(kept);
            continue;
        }
        TreeItem it;
        it.level = level;
        it.cellText.assign(size_t(std::max(1, t.columns)), std::string());
        it.cellText[0] = StdStr(name);
        it.tag = UniqueTag(t, StdStr(full));
        // Shown with an expand mark only when it has sub-folders itself.
        it.folderPending = sub.hasSubFolders;
        merged.push_back(std::move(it));
        ++added;
    }
    // What is left of the old children is gone from the disk, with all below.
    int removed = 0;
    // Children not matched were never moved, so their tags are still intact and can be freed.
    // UniqueTag's counters are not lowered.
    for (const auto& [tag, extent] : known) {
        for (int i = extent.first; i < extent.second; ++i) t.tags.erase(t.items[size_t(i)].tag);
        removed += extent.second - extent.first;
    }
    const int before = int(t.items.size());
    // The old range is replaced by the merged one. For example, for item 2 with old children at
    // 3..7 (end 8) and three merged items, the list shrinks by two.
    t.items.erase(t.items.begin() + first, t.items.begin() + end);
    t.items.insert(t.items.begin() + first, std::make_move_iterator(merged.begin()),
                   std::make_move_iterator(merged.end()));
    // A descendant that was active is searched for by tag through the whole merged range, deeper
    // kept items included. When it is gone, the item that was read becomes active.
    if (!activeTag.empty()) {
        // The chosen folder keeps its place; when it is gone, its parent is chosen.
        t.active = index;
        for (int i = first; i < first + int(merged.size()); ++i)
            if (t.items[size_t(i)].tag == activeTag) t.active = i;
    } else if (t.active >= end) {
        // An active item after the subtree moves by the size change. For example, with 20 items
        // before, 18 after and the active item at 10, the new active index is 8. An active item
        // before the subtree keeps its index.
        t.active += int(t.items.size()) - before;
    }
    if (added + removed + marked > 0) MarkDirty(c);
    return added + removed + marked;
}

// Applies a check made in the widget, after the mark-state callback has agreed. Returns 1 when
// applied and 0 when not; a bad item gives UI_ERR_BAD_ITEM. Each path that leaves the model
// unchanged marks the control dirty, so the widget shows the model's state again.
int TreeSetMarkStateAsUser(int panel, int control, int index, int state)
{
    Ctrl* c = FindCtrl(panel, control);
    if (!c || index < 0 || index >= int(c->tree.items.size())) return UI_ERR_BAD_ITEM;
    if (!UserCanOperate(*c)) {
        MarkDirty(*c);
        return 0;
    }
    if (PutBackWhileBusy(*c)) return 0;
    // A mark-state callback returning 1 refuses the change.
    int refused = RaiseCtrlEvent(panel, control, EVENT_MARK_STATE_CHANGE, index, state);
    // The callback may have changed the control or its items, so both are looked up and checked
    // again.
    c = FindCtrl(panel, control);
    if (!c || index >= int(c->tree.items.size())) return 0;
    if (refused == 1) {
        MarkDirty(*c);
        return 0;
    }
    // The stored state is only ever 0 or 1.
    c->tree.items[size_t(index)].markState = state ? 1 : 0;
    MarkDirty(*c);
    return 1;
}

int SetTreeCtrlAttr(Ctrl& c, int attr, const AttrValue& v)
{
    switch (attr) {
    case ATTR_TREE_COLUMNS:
        // A value below 1 is rejected; existing items keep their cell lists as they were.
        if (v.num < 1) return UI_ERR_BAD_VALUE;
        c.tree.columns = int(v.num);
        MarkDirty(c);
        return 0;
    case ATTR_CTRL_INDEX:
        // -1 is accepted and leaves no item active.
        if (v.num < -1 || v.num >= double(c.tree.items.size())) return UI_ERR_BAD_INDEX;
        c.tree.active = int(v.num);
        MarkDirty(c);
        return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}

} // namespace cz::ui

using namespace cz::ui;

// Inserts one item and returns its position. For a child, it goes first or after the parent's last
// descendant. For a sibling, VAL_PREV puts it before the item, VAL_NEXT after the item's subtree,
// VAL_FIRST first under the same parent, and any other position last there. For example, with
// levels [0,1,1,0], a last child of item 0 goes to 3 at level 1.
int InsertTreeItem(int panel, int control, int relation, int relativeIndex, int position, const char* label,
                   const char* tagBase, char* tagOut, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeData& t = c->tree;
    const int n = int(t.items.size());
    if (relativeIndex < -1 || relativeIndex >= n) return UI_ERR_BAD_ITEM;
    if (relation != VAL_SIBLING && relation != VAL_CHILD) return UI_ERR_BAD_VALUE;
    // With no relative item, a child request becomes a top-level one.
    if (relation == VAL_CHILD && relativeIndex < 0) relation = VAL_SIBLING;
    int level = 0, at = 0;
    if (relation == VAL_CHILD) {
        level = t.items[size_t(relativeIndex)].level + 1;
        if (position == VAL_FIRST) at = relativeIndex + 1;
        else at = SubtreeEnd(t, relativeIndex);
    } else if (relativeIndex < 0) {
        level = 0;
        // At top level with no relative item, the item goes to the very start or the very end.
        at = position == VAL_FIRST ? 0 : n;
    } else {
        level = t.items[size_t(relativeIndex)].level;
        int parent = ParentOf(t, relativeIndex);
        switch (position) {
        case VAL_PREV: at = relativeIndex; break;
        case VAL_NEXT: at = SubtreeEnd(t, relativeIndex); break;
        case VAL_FIRST: at = parent < 0 ? 0 : parent + 1; break;
        // After the parent's whole subtree, that is, after the last sibling and its descendants;
        // at top level, at the end.
        default: at = parent < 0 ? n : SubtreeEnd(t, parent); break;
        }
    }
    TreeItem it;
    it.level = level;
    it.value = value;
    it.cellText.assign(size_t(std::max(1, t.columns)), std::string());
    it.cellText[0] = label ? label : "";
    // An empty tag base falls back to the label. Duplicates get a "#n" suffix from UniqueTag.
    std::string base = tagBase && *tagBase ? tagBase : it.cellText[0];
    it.tag = UniqueTag(t, base);
    // The caller gets the tag actually given, copied through CopyOut with UI_TAG_LEN.
    if (tagOut) CopyOut(tagOut, UI_TAG_LEN, it.tag);
    t.items.insert(t.items.begin() + at, std::move(it));
    // An active item at or after the insertion point moves down by one. For example, active 3 with
    // at=3 becomes 4.
    if (t.active >= at) ++t.active;
    MarkDirty(*c);
    return at;
}

int DeleteTreeItem(int panel, int control, int index)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeData& t = c->tree;
    if (index < 0 || index >= int(t.items.size())) return UI_ERR_BAD_ITEM;
    // The item goes together with all its descendants, and their tags are freed.
    int end = SubtreeEnd(t, index);
    for (int i = index; i < end; ++i) t.tags.erase(t.items[size_t(i)].tag);
    t.items.erase(t.items.begin() + index, t.items.begin() + end);
    // For example, deleting index 2 whose subtree ends at 5 turns active 7 into 4; an active item
    // in 2..4 leaves no item active.
    if (t.active >= end) t.active -= end - index;
    else if (t.active >= index) t.active = -1;
    MarkDirty(*c);
    return 0;
}

int ClearTreeItems(int panel, int control)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    // With the tag set empty, UniqueTag's next call also resets the suffix counters.
    c->tree.items.clear();
    c->tree.tags.clear();
    c->tree.active = -1;
    MarkDirty(*c);
    return 0;
}

int GetNumTreeItems(int panel, int control, int* count)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (!count) return UI_ERR_BAD_VALUE;
    *count = int(c->tree.items.size());
    return 0;
}

int GetTreeItemFromTag(int panel, int control, const char* tag, int* index)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (!tag || !index) return UI_ERR_BAD_VALUE;
    *index = -1;
    // Exact match on the full tag. With no match, *index stays -1 and the call still returns 0.
    for (size_t i = 0; i < c->tree.items.size(); ++i)
        if (c->tree.items[i].tag == tag) {
            *index = int(i);
            return 0;
        }
    return 0;
}

int GetTreeItemTag(int panel, int control, int index, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    return it ? CopyOut(buffer, bufferSize, it->tag) : st;
}

// Gives -1 for a top-level item.
int GetTreeItemParent(int panel, int control, int index, int* parent)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (!Item(c, index, &st)) return st;
    if (!parent) return UI_ERR_BAD_VALUE;
    *parent = ParentOf(c->tree, index);
    return 0;
}

int GetTreeItemLevel(int panel, int control, int index, int* level)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (!level) return UI_ERR_BAD_VALUE;
    *level = it->level;
    return 0;
}

int GetTreeItemNumChildren(int panel, int control, int index, int* count)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (!count) return UI_ERR_BAD_VALUE;
    *count = 0;
    int end = SubtreeEnd(c->tree, index);
    // Only direct children are counted, those exactly one level deeper.
    for (int j = index + 1; j < end; ++j)
        if (c->tree.items[size_t(j)].level == it->level + 1) ++*count;
    return 0;
}

int GetTreeItemChild(int panel, int control, int index, int n, int* child)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (!child) return UI_ERR_BAD_VALUE;
    *child = -1;
    int end = SubtreeEnd(c->tree, index), k = 0;
    // n is zero-based among direct children. When n is out of range, including any negative n,
    // *child stays -1.
    for (int j = index + 1; j < end; ++j)
        if (c->tree.items[size_t(j)].level == it->level + 1 && k++ == n) {
            *child = j;
            break;
        }
    return 0;
}

int GetTreeItemNextSibling(int panel, int control, int index, int* sibling)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (!sibling) return UI_ERR_BAD_VALUE;
    // The first item after the subtree is a sibling only at the same level. A shallower item or
    // the list's end means there is none.
    int j = SubtreeEnd(c->tree, index);
    *sibling = j < int(c->tree.items.size()) && c->tree.items[size_t(j)].level == it->level ? j : -1;
    return 0;
}

int GetTreeItemFromValue(int panel, int control, int value, int* index)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (!index) return UI_ERR_BAD_VALUE;
    *index = -1;
    // The first item in display order with that value wins; -1 when none has it.
    for (size_t i = 0; i < c->tree.items.size(); ++i)
        if (c->tree.items[i].value == value) {
            *index = int(i);
            break;
        }
    return 0;
}

int GetTreeItemFromPoint(int panel, int control, Point point, int* index, int* column)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (!index) return UI_ERR_BAD_VALUE;
    // The widget is rebuilt so that its items match the model before the point is looked up.
    FlushTree(*c);
    *index = -1;
    if (column) *column = -1;
    auto* w = dynamic_cast<QTreeWidget*>(c->widget.data());
    if (!w) return 0;
    // The point is in control coordinates, as in the click events' data, and is mapped into the
    // viewport as mousePressEvent does. columnAt gives -1 beyond the last column.
    QPoint vp = w->viewport()->mapFrom(w, QPoint(point.x, point.y));
    if (QTreeWidgetItem* it = w->itemAt(vp)) {
        *index = it->data(0, kIndexRole).toInt();
        if (column) *column = w->columnAt(vp.x());
    }
    return 0;
}

int GetActiveTreeItem(int panel, int control, int* index)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (!index) return UI_ERR_BAD_VALUE;
    *index = c->tree.active;
    return 0;
}

int SetActiveTreeItem(int panel, int control, int index)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    // -1 is accepted and leaves no item active.
    if (index < -1 || index >= int(c->tree.items.size())) return UI_ERR_BAD_ITEM;
    c->tree.active = index;
    MarkDirty(*c);
    return 0;
}

int SetTreeItemAttribute(int panel, int control, int index, int attr, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    switch (attr) {
    case ATTR_MARK_TYPE: it->markType = value; break;
    case ATTR_MARK_STATE: it->markState = value ? 1 : 0; break;
    // Opening a folder item reads it at once. The item pointer is not used after this, since the
    // reading can move items.
    case ATTR_COLLAPSED:
        it->collapsed = value != 0;
        if (!it->collapsed) LoadFolderChildren(*c, index);
        break;
    case ATTR_IMAGE_INDEX: it->image = value; break;
    case ATTR_COLLAPSED_IMAGE_INDEX: it->collapsedImage = value; break;
    case ATTR_CTRL_VAL: it->value = value; break;
    case ATTR_DIMMED: it->dimmed = value != 0; break;
    // A zero value leaves the active item as it is.
    case ATTR_SELECTED: if (value) c->tree.active = index; break;
    // Text-valued and read-only attributes are rejected by the number setter.
    case ATTR_LABEL_TEXT: case ATTR_ITEM_TAG: case ATTR_ITEM_LEVEL: return UI_ERR_BAD_TYPE;
    // Any other attribute is stored as a number in the item's attributes; FlushTree reads the
    // item's background from here.
    default: it->attrs[attr] = AttrValue{false, double(value), {}}; break;
    }
    MarkDirty(*c);
    return 0;
}

int SetTreeItemAttribute(int panel, int control, int index, int attr, const char* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (!value) return UI_ERR_BAD_VALUE;
    // Label text replaces column 0; font and tooltip are stored as text; any other attribute is
    // rejected.
    if (attr == ATTR_LABEL_TEXT) it->cellText[0] = value;
    else if (attr == ATTR_LABEL_FONT || attr == ATTR_TOOLTIP_TEXT) it->attrs[attr] = AttrValue{true, 0.0, value};
    else return UI_ERR_BAD_TYPE;
    MarkDirty(*c);
    return 0;
}

int GetTreeItemAttribute(int panel, int control, int index, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (!value) return UI_ERR_BAD_VALUE;
    switch (attr) {
    case ATTR_MARK_TYPE: *value = it->markType; return 0;
    case ATTR_MARK_STATE: *value = it->markState; return 0;
    case ATTR_COLLAPSED: *value = it->collapsed; return 0;
    case ATTR_IMAGE_INDEX: *value = it->image; return 0;
    case ATTR_COLLAPSED_IMAGE_INDEX: *value = it->collapsedImage; return 0;
    case ATTR_CTRL_VAL: *value = int(it->value); return 0;
    case ATTR_DIMMED: *value = it->dimmed; return 0;
    // Selection is derived from the active index, not stored per item.
    case ATTR_SELECTED: *value = c->tree.active == index; return 0;
    case ATTR_ITEM_LEVEL: *value = it->level; return 0;
    // An unset background reads as transparent, matching what FlushTree paints as no face.
    case ATTR_LABEL_BGCOLOR: *value = LookInt(it->attrs, attr, VAL_TRANSPARENT); return 0;
    default: *value = LookInt(it->attrs, attr, 0); return 0;
    }
}

int GetTreeItemAttribute(int panel, int control, int index, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (attr == ATTR_LABEL_TEXT) return CopyOut(buffer, bufferSize, it->cellText[0]);
    if (attr == ATTR_ITEM_TAG) return CopyOut(buffer, bufferSize, it->tag);
    // Any other attribute is read as text from the item's attributes, giving "" when unset.
    return CopyOut(buffer, bufferSize, LookText(it->attrs, attr, ""));
}

int SetTreeCellAttribute(int panel, int control, int index, int column, int attr, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    // Cell attributes are keyed by column and must lie below the current column count.
    if (column < 0 || column >= c->tree.columns) return UI_ERR_BAD_CELL;
    if (attr == ATTR_LABEL_TEXT) return UI_ERR_BAD_TYPE;
    it->cellAttrs[column][attr] = AttrValue{false, double(value), {}};
    MarkDirty(*c);
    return 0;
}

int SetTreeCellAttribute(int panel, int control, int index, int column, int attr, const char* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (column < 0 || column >= c->tree.columns) return UI_ERR_BAD_CELL;
    if (!value) return UI_ERR_BAD_VALUE;
    if (attr == ATTR_LABEL_TEXT) {
        // An item made before the column count grew has a shorter text list, so it is extended to
        // reach the column.
        if (int(it->cellText.size()) <= column) it->cellText.resize(size_t(column + 1));
        it->cellText[size_t(column)] = value;
    } else {
        it->cellAttrs[column][attr] = AttrValue{true, 0.0, value};
    }
    MarkDirty(*c);
    return 0;
}

int GetTreeCellAttribute(int panel, int control, int index, int column, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    // An unset background reads as transparent, as in the item getter.
    if (column < 0 || column >= c->tree.columns || !value) return UI_ERR_BAD_CELL;
    *value = LookInt(it->cellAttrs[column], attr, attr == ATTR_LABEL_BGCOLOR ? VAL_TRANSPARENT : 0);
    return 0;
}

int GetTreeCellAttribute(int panel, int control, int index, int column, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeItem* it = Item(c, index, &st);
    if (!it) return st;
    if (column < 0 || column >= c->tree.columns) return UI_ERR_BAD_CELL;
    // A column beyond the item's text list reads as empty.
    if (attr == ATTR_LABEL_TEXT)
        return CopyOut(buffer, bufferSize, column < int(it->cellText.size()) ? it->cellText[size_t(column)] : "");
    return CopyOut(buffer, bufferSize, LookText(it->cellAttrs[column], attr, ""));
}

int SetTreeColumnAttribute(int panel, int control, int column, int attr, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (column < 0 || column >= c->tree.columns) return UI_ERR_BAD_CELL;
    // FlushTree reads each column's label text and width from these attributes.
    c->tree.columnAttrs[column][attr] = AttrValue{false, double(value), {}};
    MarkDirty(*c);
    return 0;
}

int SetTreeColumnAttribute(int panel, int control, int column, int attr, const char* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (column < 0 || column >= c->tree.columns) return UI_ERR_BAD_CELL;
    if (!value) return UI_ERR_BAD_VALUE;
    c->tree.columnAttrs[column][attr] = AttrValue{true, 0.0, value};
    MarkDirty(*c);
    return 0;
}

int GetTreeColumnAttribute(int panel, int control, int column, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (column < 0 || column >= c->tree.columns || !value) return UI_ERR_BAD_CELL;
    *value = LookInt(c->tree.columnAttrs[column], attr, 0);
    return 0;
}

int AddTreeImage(int panel, int control, int bitmap)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    // The bitmap is looked up in the runtime table and appended as a pixmap. The returned index is
    // what ATTR_IMAGE_INDEX expects.
    auto it = RT().bitmaps.find(bitmap);
    if (it == RT().bitmaps.end()) return UI_ERR_BAD_BITMAP;
    c->tree.images.push_back(QPixmap::fromImage(it->second));
    MarkDirty(*c);
    return int(c->tree.images.size()) - 1;
}

std::string cz::ui::TreeCellToolTip(Ctrl& c, int item, int column)
{
    // The flush makes the widget match the model before the cell is looked up.
    FlushTree(c);
    auto* w = dynamic_cast<TreeView*>(c.widget.data());
    if (!w) return std::string();
    const QModelIndex index = w->IndexOf(item, column);
    // The cell's full text comes back only when its column cuts it; otherwise the result is empty.
    return index.isValid() && w->CutText(index) ? StdStr(index.data(Qt::DisplayRole).toString()) : std::string();
}

int RevealFolder(int panel, int control, const char* path)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeData& t = c->tree;
    // Only a folder browser with its root in place can reveal a path.
    if (!t.folderBrowser || t.items.empty() || !path) return UI_ERR_BAD_VALUE;
    if (!QDir::isAbsolutePath(QStr(path))) return UI_ERR_FILE;
    const QString target = QDir::cleanPath(QDir(QStr(path)).absolutePath());
    const QString root = QStr(t.items[0].tag);
    // The prefix test adds a '/' so that a sibling name is not matched. For example, root "/data"
    // does not accept "/database", but it accepts "/data/x".
    if (target != root && !target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')))
        return UI_ERR_FILE;
    // Down from the root, one folder level at a time, reading each level
    // and opening the folder on the way.
    int at = 0;
    // Each step reads the current folder, opens it, and picks the child whose tag is the target or
    // a prefix of it followed by '/'.
    while (QStr(t.items[size_t(at)].tag) != target) {
        LoadFolderChildren(*c, at);
        t.items[size_t(at)].collapsed = false;
        int next = -1;
        // The subtree end is taken again on each pass because the reading just above can change
        // the list.
        for (int i = at + 1; i < SubtreeEnd(t, at) && next < 0; ++i) {
            if (t.items[size_t(i)].level != t.items[size_t(at)].level + 1) continue;
            const QString tag = QStr(t.items[size_t(i)].tag);
            if (target == tag || target.startsWith(tag + QLatin1Char('/'))) next = i;
        }
        if (next < 0) break; // the rest of the path is no folder: the nearest one
        at = next;
    }
    // The deepest folder reached becomes active, and its index is returned.
    t.active = at;
    MarkDirty(*c);
    return at;
}

int RefreshFolderBrowser(int panel, int control)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    TreeData& t = c->tree;
    // Only a folder browser can be refreshed. The root is read even when collapsed, any other item
    // only when expanded, and the loop bound is taken again on each pass because readings change
    // the item count.
    if (!t.folderBrowser) return UI_ERR_BAD_VALUE;
    // Top down: each reading changes only what lies below its item, so the
    // walk goes on with the item's (new) first child.
    for (int i = 0; i < int(t.items.size()); ++i)
        if (i == 0 || !t.items[size_t(i)].collapsed) LoadFolderChildren(*c, i);
    return 0;
}

int MakeFolderBrowser(int panel, int control, const char* rootPath)
{
    UI_CALL();
    int st;
    Ctrl* c = Tree(panel, control, &st);
    if (!c) return st;
    if (!rootPath) return UI_ERR_BAD_VALUE;
    QDir root(QStr(rootPath));
    if (!root.exists()) return UI_ERR_FILE;
    TreeData& t = c->tree;
    // Every earlier item and tag is dropped, so the root gets its bare absolute path as tag.
    // LoadFolderChildren lists the folder named by that tag.
    t.items.clear();
    t.tags.clear();
    t.active = -1;
    t.folderBrowser = true;
    TreeItem top;
    top.cellText.assign(size_t(std::max(1, t.columns)), std::string());
    top.cellText[0] = StdStr(root.absolutePath());
    top.tag = UniqueTag(t, StdStr(root.absolutePath()));
    top.collapsed = false;
    // Marked as pending so that the first reading counts as a change even for an empty root.
    top.folderPending = true;
    t.items.push_back(top);
    // The root shows its sub-folders; deeper levels are read when expanded.
    LoadFolderChildren(*c, 0);
    MarkDirty(*c);
    return 0;
}
