// Tab control: each page is a panel. Inserting a panel as a page copies it
// (controls keep their ids, values and attributes) into a new page panel.
#include "window/toolkit/UiModel.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>

namespace cz::ui {

namespace {

// Resolves the control and refuses any kind but a tab with UI_ERR_WRONG_KIND; a failed lookup
// keeps the status FindCtrl wrote.
Ctrl* TabCtrl(int panel, int control, int* st)
{
    Ctrl* c = FindCtrl(panel, control, st);
    if (c && c->kind != CTRL_TAB) {
        *st = UI_ERR_WRONG_KIND;
        return nullptr;
    }
    return c;
}

// Maps a 0-based page index to the page's own panel; the index must lie within the page list.
Panel* Page(Ctrl* c, int index, int* st)
{
    if (index < 0 || index >= int(c->tab.pages.size())) {
        *st = UI_ERR_BAD_INDEX;
        return nullptr;
    }
    return FindPanel(c->tab.pages[size_t(index)]);
}

// A source of 0 makes a blank page, and any other source panel is copied. An index of -1 or the
// page count appends. Returns the new page's position.
int InsertPage(int panel, int control, int index, int source, const char* label)
{
    int st;
    Ctrl* c = TabCtrl(panel, control, &st);
    if (!c) return st;
    if (source && !FindPanel(source)) return UI_ERR_BAD_PANEL;
    if (index < -1 || index > int(c->tab.pages.size())) return UI_ERR_BAD_INDEX;
    auto* tw = qobject_cast<QTabWidget*>(c->widget.data());
    // host is the widget the tab widget shows; CopyPanelInto makes the page panel's client its
    // child.
    QWidget* host = new QWidget();
    int page = CopyPanelInto(source, panel, control, host);
    // The copy creates panels and, for nested tabs, their pages, so the control is fetched again
    // instead of reusing the earlier pointer.
    c = FindCtrl(panel, control);
    Panel* pp = FindPanel(page);
    // The label goes into pageAttrs, which take precedence over the page panel's title as tab
    // text; an empty label still counts as set.
    if (label) pp->pageAttrs[ATTR_LABEL_TEXT] = AttrValue{true, 0.0, label};
    int at = index < 0 ? int(c->tab.pages.size()) : index;
    c->tab.pages.insert(c->tab.pages.begin() + at, page);
    // The first page becomes active, and an insert at or before the active page shifts the index
    // so the same page stays active. Example: active 2, insert at 1, active becomes 3.
    if (c->tab.active < 0) c->tab.active = 0;
    else if (at <= c->tab.active && c->tab.pages.size() > 1) ++c->tab.active;
    if (tw) {
        // Signals are blocked so that adding a tab is not reported as a page change.
        QSignalBlocker block(tw);
        tw->insertTab(at, host, QStr(LookText(pp->pageAttrs, ATTR_LABEL_TEXT, pp->title)));
    }
    RefreshTabWidget(*FindPanel(panel), *c);
    return at;
}

} // namespace

// Creates a new panel owned by the given tab control, with its client widget inside host. A source
// of 0 or an unknown source gives an empty page that keeps the panel's default size and look.
int CopyPanelInto(int source, int ownerPanel, int tabCtrl, QWidget* host)
{
    Runtime& rt = RT();
    // Handles are taken in increasing order and are not reused here.
    int handle = rt.nextPanel++;
    Panel& p = rt.panels[handle];
    p.handle = handle;
    p.tabOwnerPanel = ownerPanel;
    p.tabOwnerCtrl = tabCtrl;
    p.visible = true;
    p.client = new QWidget(host);
    p.client->setAutoFillBackground(true);
    if (const Panel* src = FindPanel(source)) {
        p.title = src->title;
        p.constName = src->constName;
        p.callback = src->callback;
        p.callbackData = src->callbackData;
        p.height = src->height;
        p.width = src->width;
        p.look = src->look;
        // Copying nextCtrlId stops controls added later from reusing the copied ids.
        p.nextCtrlId = src->nextCtrlId;
        p.zOrder = src->zOrder;
        p.tabOrder = src->tabOrder;
        // The page's tab text starts as the source panel's title.
        p.pageAttrs[ATTR_LABEL_TEXT] = AttrValue{true, 0.0, src->title};
        for (const auto& [id, sc] : src->ctrls) {
            Ctrl& c = p.ctrls[id];
            // Each control is copied whole, and then the fields tied to the source are reset: the
            // owner panel, the widgets (made again below), pending text appends, and tab pages,
            // which are rebuilt below instead of being shared with the source.
            c = sc;
            c.panel = handle;
            c.widget = nullptr;
            c.labelWidget = nullptr;
            c.textBoxReset = true;
            c.pendingAppend.clear();
            c.pendingAppendLines = 0;
            c.tab.pages.clear();
        }
        // Widgets are created in a second pass, only after every control has been copied.
        for (auto& [id, c] : p.ctrls) {
            CreateCtrlWidget(p, c);
            MarkDirty(c);
        }
        // Tab controls on the copied panel get copies of their pages too.
        for (const auto& [id, sc] : src->ctrls) {
            if (sc.kind != CTRL_TAB) continue;
            Ctrl& c = p.ctrls[id];
            // -1 lets the first inserted page become active; the source's active page is restored
            // once all pages exist.
            c.tab.active = -1;
            for (int srcPage : sc.tab.pages) {
                const Panel* sp = FindPanel(srcPage);
                // Saved before InsertPage, which labels the copy with the source page's title. The
                // source page's own attributes (label, colours, visibility) are then laid over the
                // copy.
                AttrMap attrs = sp ? sp->pageAttrs : AttrMap{};
                // This recurses: InsertPage copies each nested page through CopyPanelInto.
                int at = InsertPage(handle, id, -1, srcPage, nullptr);
                if (at >= 0) FindPanel(FindCtrl(handle, id)->tab.pages[size_t(at)])->pageAttrs = attrs;
            }
            // Fetched again because the nested inserts added panels.
            Ctrl& again = FindPanel(handle)->ctrls[id];
            again.tab.active = sc.tab.active;
            RefreshTabWidget(*FindPanel(handle), again);
        }
        ApplyZOrder(*FindPanel(handle));
        ApplyTabOrder(*FindPanel(handle)); // the page's own Tab order, not the order its widgets were made in
    }
    Panel& done = *FindPanel(handle);
    ApplyPanelLook(done);
    // Resized after the look is applied, to the size copied from the source or the panel's
    // defaults.
    done.client->resize(done.width, done.height);
    return handle;
}

// Pushes the model's page attributes (text, visibility, dimming, label font and colour,
// background) into the Qt tab widget; a control without a QTabWidget is left alone.
void RefreshTabWidget(Panel&, Ctrl& c)
{
    auto* tw = qobject_cast<QTabWidget*>(c.widget.data());
    if (!tw) return;
    QSignalBlocker block(tw);
    bool fontSet = false;
    // The loop stops at the shorter of the page list and the widget's tab count.
    for (size_t i = 0; i < c.tab.pages.size() && int(i) < tw->count(); ++i) {
        Panel* p = FindPanel(c.tab.pages[i]);
        if (!p) continue;
        const int k = int(i);
        // One font draws the whole bar: the first page's label font.
        if (!fontSet && (p->pageAttrs.count(ATTR_LABEL_FONT) || p->pageAttrs.count(ATTR_LABEL_POINT_SIZE))) {
            QFont f = RuntimeFont(LookText(p->pageAttrs, ATTR_LABEL_FONT, "NIDialog"),
                                  LookInt(p->pageAttrs, ATTR_LABEL_POINT_SIZE, 13));
            f.setBold(LookInt(p->pageAttrs, ATTR_LABEL_BOLD, 0) != 0);
            // The fonts are compared first, so an unchanged font is not set again.
            if (tw->tabBar()->font() != f) tw->tabBar()->setFont(f);
            fontSet = true;
        }
        tw->setTabText(k, QStr(LookText(p->pageAttrs, ATTR_LABEL_TEXT, p->title)));
        // ATTR_VISIBLE defaults to 1 and ATTR_DIMMED to 0, so a page without them is shown and
        // enabled.
        tw->setTabVisible(k, LookInt(p->pageAttrs, ATTR_VISIBLE, 1) != 0);
        tw->setTabEnabled(k, LookInt(p->pageAttrs, ATTR_DIMMED, 0) == 0);
        // The tabs are drawn on the platform's button face, lighter or
        // darker as the tab is current or not: the page's label colour is
        // kept where it reads on all of them. The application's palette is
        // the one the bar is drawn with: on a change of the desktop's theme
        // the bar's own copy follows only later.
        const QPalette palette = QApplication::palette(tw->tabBar());
        const QColor face = palette.color(QPalette::Button);
        const QColor label = p->pageAttrs.count(ATTR_LABEL_COLOR)
                                 ? RgbColor(LookInt(p->pageAttrs, ATTR_LABEL_COLOR, 0))
                                 : palette.color(QPalette::WindowText);
        // ReadableInk receives the three faces a tab can sit on: the plain face, the face
        // lightened to 115 and the face darkened to 110.
        tw->tabBar()->setTabTextColor(k, ReadableInk(label, {face, face.lighter(115), face.darker(110)}));
        if (p->pageAttrs.count(ATTR_BACKCOLOR)) {
            // A page's background colour is copied into the page panel's look, so the page body
            // matches its setting.
            p->look[ATTR_BACKCOLOR] = p->pageAttrs[ATTR_BACKCOLOR];
            ApplyPanelLook(*p);
        }
    }
    // An active index out of range, such as -1 with no pages, leaves Qt's current tab unchanged.
    if (c.tab.active >= 0 && c.tab.active < tw->count()) tw->setCurrentIndex(c.tab.active);
}

// The active page is the only attribute settable here, and its index must name an existing page.
int SetTabCtrlAttr(Ctrl& c, int attr, const AttrValue& v)
{
    if (attr != ATTR_ACTIVE_TAB_PAGE) return UI_ERR_BAD_ATTRIBUTE;
    int i = int(v.num);
    if (i < 0 || i >= int(c.tab.pages.size())) return UI_ERR_BAD_INDEX;
    c.tab.active = i;
    if (Panel* p = FindPanel(c.panel)) RefreshTabWidget(*p, c);
    return 0;
}

int GetTabCtrlAttr(Ctrl& c, int attr, AttrValue* v)
{
    // Returns the model's index, which is -1 before any page exists.
    if (attr == ATTR_ACTIVE_TAB_PAGE) { v->num = c.tab.active; return 0; }
    if (attr == ATTR_NUM_TAB_PAGES) { v->num = double(c.tab.pages.size()); return 0; }
    return UI_ERR_BAD_ATTRIBUTE;
}

} // namespace cz::ui

using namespace cz::ui;

int InsertPanelAsTabPage(int panel, int tabControl, int index, int sourcePanel)
{
    UI_CALL();
    // An unknown source is refused here, although InsertPage itself also takes 0 for a blank page.
    if (!FindPanel(sourcePanel)) return UI_ERR_BAD_PANEL;
    return InsertPage(panel, tabControl, index, sourcePanel, nullptr);
}

int InsertTabPage(int panel, int tabControl, int index, const char* label)
{
    UI_CALL();
    // A null label becomes "", so a blank page always has a label attribute and never shows a
    // title instead.
    return InsertPage(panel, tabControl, index, 0, label ? label : "");
}

int DeleteTabPage(int panel, int tabControl, int index, int count)
{
    UI_CALL();
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    int n = int(c->tab.pages.size());
    if (index < 0 || index >= n) return UI_ERR_BAD_INDEX;
    // A negative count deletes from index to the end, and a count of 0 deletes nothing. Example: 5
    // pages, index 1, count 10 gives last 5, so pages 1 to 4 go.
    int last = count < 0 ? n : std::min(n, index + count);
    auto* tw = qobject_cast<QTabWidget*>(c->widget.data());
    // Pages are removed from the last one down, so the tab indexes still to be removed do not
    // shift.
    for (int i = last - 1; i >= index; --i) {
        DiscardPanelTree(c->tab.pages[size_t(i)]);
        if (tw) {
            QWidget* w = tw->widget(i);
            tw->removeTab(i);
            // deleteLater frees the page widget after the current events have been handled, not
            // during this call.
            if (w) w->deleteLater();
        }
    }
    c->tab.pages.erase(c->tab.pages.begin() + index, c->tab.pages.begin() + last);
    // The index is only clamped when it falls past the end. Deleting every page gives -1, and
    // deleting pages before the active one leaves the same index, which now names a later page.
    if (c->tab.active >= int(c->tab.pages.size())) c->tab.active = int(c->tab.pages.size()) - 1;
    return 0;
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int index, int* pagePanel)
{
    UI_CALL();
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    if (!pagePanel) return UI_ERR_BAD_VALUE;
    Panel* p = Page(c, index, &st);
    if (!p) return st;
    *pagePanel = p->handle;
    return 0;
}

int GetNumTabPages(int panel, int tabControl, int* count)
{
    UI_CALL();
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    if (!count) return UI_ERR_BAD_VALUE;
    *count = int(c->tab.pages.size());
    return 0;
}

int SetActiveTabPage(int panel, int tabControl, int index)
{
    UI_CALL();
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    return SetTabCtrlAttr(*c, ATTR_ACTIVE_TAB_PAGE, AttrValue{false, double(index), {}});
}

int GetActiveTabPage(int panel, int tabControl, int* index)
{
    UI_CALL();
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    if (!index) return UI_ERR_BAD_VALUE;
    *index = c->tab.active;
    return 0;
}

static int PageAttr(int panel, int tabControl, int index, int attr, const AttrValue& v)
{
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    Panel* p = Page(c, index, &st);
    if (!p) return st;
    // Only label text and label font take text; a value of the wrong kind gives UI_ERR_BAD_TYPE.
    // Any other attribute id is stored as given.
    const bool text = attr == ATTR_LABEL_TEXT || attr == ATTR_LABEL_FONT;
    if (text != v.isText) return UI_ERR_BAD_TYPE;
    p->pageAttrs[attr] = v;
    // The widget is refreshed through the panel that owns the tab control.
    RefreshTabWidget(*FindPanel(panel), *c);
    return 0;
}

int SetTabPageAttribute(int panel, int tabControl, int index, int attr, int value)
{
    UI_CALL();
    return PageAttr(panel, tabControl, index, attr, AttrValue{false, double(value), {}});
}

int SetTabPageAttribute(int panel, int tabControl, int index, int attr, const char* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    return PageAttr(panel, tabControl, index, attr, AttrValue{true, 0.0, value});
}

int GetTabPageAttribute(int panel, int tabControl, int index, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    Panel* p = Page(c, index, &st);
    if (!p) return st;
    if (!value) return UI_ERR_BAD_VALUE;
    // An unset attribute reads as dflt: 1 for visibility, the fixed value shown for
    // ATTR_BACKCOLOR, and 0 for all others.
    int dflt = attr == ATTR_VISIBLE ? 1 : attr == ATTR_BACKCOLOR ? 0xE0E0E0 : 0;
    *value = LookInt(p->pageAttrs, attr, dflt);
    return 0;
}

int GetTabPageAttribute(int panel, int tabControl, int index, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = TabCtrl(panel, tabControl, &st);
    if (!c) return st;
    Panel* p = Page(c, index, &st);
    if (!p) return st;
    // An unset text attribute reads as "", even a label whose tab shows the page title.
    return CopyOut(buffer, bufferSize, LookText(p->pageAttrs, attr, ""));
}
