// Menu bars, menus and items. Labels mark the mnemonic with "__" before the
// letter; a chosen item runs its callback, or is queued as a user event
// while another callback runs.
#include "window/toolkit/UiModel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace cz::ui {

namespace {

// Looks up a menu bar by handle in the run-time's map; null for an unknown handle. The pointer
// stays valid until that bar's entry is erased from the map.
MenuBar* Bar(int handle)
{
    auto it = RT().menuBars.find(handle);
    return it == RT().menuBars.end() ? nullptr : &it->second;
}

// Builds the bar's font from its look store, falling back to "NIDialog" at size 13 with no styles.
// It does nothing while the bar has no widget, so it can be called on every attribute change.
void ApplyBarFont(MenuBar& b)
{
    if (!b.bar) return;
    QFont f = RuntimeFont(LookText(b.look, ATTR_MENU_BAR_FONT, "NIDialog"), LookInt(b.look, ATTR_MENU_BAR_POINT_SIZE, 13));
    f.setBold(LookInt(b.look, ATTR_MENU_BAR_BOLD, 0));
    f.setItalic(LookInt(b.look, ATTR_MENU_BAR_ITALIC, 0));
    f.setUnderline(LookInt(b.look, ATTR_MENU_BAR_UNDERLINE, 0));
    f.setStrikeOut(LookInt(b.look, ATTR_MENU_BAR_STRIKEOUT, 0));
    b.bar->setFont(f);
}

// Pushes an entry's model (label with its mnemonic, check and dim state) to its action or to its
// menu's title. Labels keep the "__" form in the model and are converted only here.
void ApplyEntry(MenuEntry& e)
{
    if (e.action) {
        e.action->setText(MnemonicLabel(e.label));
        // An action that was checkable once stays checkable: unchecking it later clears only the
        // check mark.
        e.action->setCheckable(e.checked != 0 || e.action->isCheckable());
        e.action->setChecked(e.checked != 0);
        e.action->setEnabled(!e.dimmed);
    }
    if (e.qmenu) {
        e.qmenu->setTitle(MnemonicLabel(e.label));
        e.qmenu->setEnabled(!e.dimmed);
    }
}

} // namespace

// Needs a panel that has a window; without one, the bar stays detached and nothing is shown. The
// QMenuBar is made on first attach, and the panel's geometry is laid out again once the bar is
// shown.
void AttachMenuBarWidget(MenuBar& b)
{
    Panel* p = FindPanel(b.panel);
    if (!p || !p->window) return;
    if (!b.bar) b.bar = new QMenuBar(p->window);
    b.bar->setParent(p->window);
    b.bar->show();
    ApplyBarFont(b);
    ApplyPanelGeometry(*p);
}

} // namespace cz::ui

using namespace cz::ui;

// Panel 0 makes a bar that belongs to no panel. Handles count up from nextMenuBar, which starts at
// 1, so 0 is never a bar handle.
int NewMenuBar(int panel)
{
    UI_CALL();
    Panel* p = nullptr;
    if (panel != 0 && !(p = FindPanel(panel))) return UI_ERR_BAD_PANEL;
    Runtime& rt = RT();
    int handle = rt.nextMenuBar++;
    MenuBar& b = rt.menuBars[handle];
    b.handle = handle;
    b.bar = new QMenuBar();
    if (p) {
        // A bar the panel already had is only unlinked from the panel here; its widget is left as
        // it is.
        if (p->menuBar) {
            if (MenuBar* old = Bar(p->menuBar)) old->panel = 0;
        }
        p->menuBar = handle;
        b.panel = panel;
        AttachMenuBarWidget(b);
    }
    return handle;
}

// Unlinks the bar from its panel, then schedules its widget for deletion through the event loop.
int DiscardMenuBar(int menuBar)
{
    UI_CALL();
    MenuBar* b = Bar(menuBar);
    if (!b) return UI_ERR_BAD_MENU;
    if (Panel* p = FindPanel(b->panel)) {
        p->menuBar = 0;
    }
    if (b->bar) b->bar->deleteLater();
    // The panel handle is saved first because erasing the map entry leaves b dangling. The panel
    // is laid out again only after the bar is gone.
    int panel = b->panel;
    RT().menuBars.erase(menuBar);
    if (Panel* p = FindPanel(panel)) ApplyPanelGeometry(*p);
    return 0;
}

// Passing menuBar 0 removes the panel's bar. The old bar is hidden and unlinked before the new one
// is attached. This order also works when the same bar is set again: it is hidden, then attached
// and shown again.
int SetPanelMenuBar(int panel, int menuBar)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    MenuBar* b = menuBar ? Bar(menuBar) : nullptr;
    if (menuBar && !b) return UI_ERR_BAD_MENU;
    if (MenuBar* old = Bar(p->menuBar)) {
        old->panel = 0;
        if (old->bar) old->bar->hide();
    }
    p->menuBar = menuBar;
    if (b) {
        b->panel = panel;
        AttachMenuBarWidget(*b);
    }
    ApplyPanelGeometry(*p);
    return 0;
}

int NewMenu(int menuBar, const char* label, int before)
{
    UI_CALL();
    MenuBar* b = Bar(menuBar);
    if (!b) return UI_ERR_BAD_MENU;
    // Menus and items draw their ids from the same nextId counter, starting at 2, so an id names
    // exactly one entry in the bar.
    int id = b->nextId++;
    MenuEntry& e = b->entries[id];
    e.id = id;
    e.label = label ? label : "";
    e.qmenu = new QMenu(MnemonicLabel(e.label), b->bar);
    // When before is the id of an existing menu, the new menu goes ahead of it; otherwise it is
    // appended. Example: with menus {2, 5} and before = 5, the order becomes {2, new, 5}, and the
    // same position is used in the widget through menu 5's action.
    auto pos = std::find(b->menus.begin(), b->menus.end(), before);
    QAction* beforeAction = nullptr;
    if (pos != b->menus.end()) beforeAction = b->entries[*pos].qmenu->menuAction();
    b->menus.insert(pos, id);
    b->bar->insertMenu(beforeAction, e.qmenu);
    return id;
}

// Items go only into a top-level menu: an entry that has no QMenu, or that belongs to another
// menu, is refused. before is honoured only when it names an item of the same menu; otherwise the
// item is appended.
static int AddItem(int menuBar, int menu, const char* label, int before, bool separator, MenuCallbackPtr cb, void* data,
                   int shortcut)
{
    MenuBar* b = Bar(menuBar);
    if (!b) return UI_ERR_BAD_MENU;
    auto m = b->entries.find(menu);
    if (m == b->entries.end() || m->second.menu != 0 || !m->second.qmenu) return UI_ERR_BAD_MENU;
    int id = b->nextId++;
    MenuEntry& e = b->entries[id];
    e.id = id;
    e.menu = menu;
    e.separator = separator;
    e.label = label ? label : "";
    e.callback = cb;
    e.callbackData = data;
    e.shortcut = shortcut;
    QAction* beforeAction = nullptr;
    auto bi = b->entries.find(before);
    if (before > 0 && bi != b->entries.end() && bi->second.menu == menu) beforeAction = bi->second.action;
    QMenu* qm = m->second.qmenu;
    if (separator) {
        e.action = new QAction(qm);
        e.action->setSeparator(true);
    } else {
        e.action = new QAction(MnemonicLabel(e.label), qm);
        const int bar = menuBar;
        // The lambda captures the bar handle and item id rather than pointers, so the trigger
        // looks the item up again at that point. Using the action as the connection's context ends
        // the connection when the action is deleted. Separators get no connection, so they never
        // raise an event.
        QObject::connect(e.action, &QAction::triggered, e.action, [bar, id] { RaiseMenuEvent(bar, id); });
    }
    qm->insertAction(beforeAction, e.action);
    return id;
}

int NewMenuItem(int menuBar, int menu, const char* label, int before, int shortcutKey, MenuCallbackPtr callback,
                void* callbackData)
{
    UI_CALL();
    return AddItem(menuBar, menu, label, before, false, callback, callbackData, shortcutKey);
}

int InsertSeparator(int menuBar, int menu, int before)
{
    UI_CALL();
    return AddItem(menuBar, menu, "", before, true, nullptr, nullptr, 0);
}

// Works for both items and menus. A menu's items are QActions parented to its QMenu, so deleting
// the menu disposes of their widgets as well.
int DiscardMenuItem(int menuBar, int menuItem)
{
    UI_CALL();
    MenuBar* b = Bar(menuBar);
    if (!b) return UI_ERR_BAD_MENU;
    auto it = b->entries.find(menuItem);
    if (it == b->entries.end()) return UI_ERR_BAD_MENU;
    if (it->second.action) it->second.action->deleteLater();
    if (it->second.qmenu) it->second.qmenu->deleteLater();
    b->menus.erase(std::remove(b->menus.begin(), b->menus.end(), menuItem), b->menus.end());
    b->entries.erase(it);
    // A discarded menu takes its items with it.
    for (auto e = b->entries.begin(); e != b->entries.end();)
        e = e->second.menu == menuItem ? b->entries.erase(e) : std::next(e);
    return 0;
}

// menuId 0 addresses the bar itself, which takes only its constant name and the font attributes
// from ATTR_MENU_BAR_FONT to ATTR_MENU_BAR_STRIKEOUT.
static int MenuAttr(int menuBar, int menuId, int attr, const AttrValue& v, MenuCallbackPtr cb, bool isCb)
{
    MenuBar* b = Bar(menuBar);
    if (!b) return UI_ERR_BAD_MENU;
    if (menuId == 0) {
        if (attr == ATTR_CONSTANT_NAME) { if (!v.isText) return UI_ERR_BAD_TYPE; b->constName = v.text; return 0; }
        if (attr < ATTR_MENU_BAR_FONT || attr > ATTR_MENU_BAR_STRIKEOUT) return UI_ERR_BAD_ATTRIBUTE;
        // The font name must be text and every other bar attribute a number. Example:
        // ATTR_MENU_BAR_FONT given as an int gives (true) != false, which is UI_ERR_BAD_TYPE.
        if ((attr == ATTR_MENU_BAR_FONT) != v.isText) return UI_ERR_BAD_TYPE;
        b->look[attr] = v;
        ApplyBarFont(*b);
        return 0;
    }
    auto it = b->entries.find(menuId);
    if (it == b->entries.end()) return UI_ERR_BAD_MENU;
    MenuEntry& e = it->second;
    if (isCb) {
        if (attr != ATTR_CALLBACK_FUNCTION_POINTER) return UI_ERR_BAD_TYPE;
        e.callback = cb;
        return 0;
    }
    // The constant name and the shortcut change nothing on screen, so they return before
    // ApplyEntry. The label, checked and dimmed cases break out of the switch so the widget is
    // updated.
    switch (attr) {
    case ATTR_CONSTANT_NAME: if (!v.isText) return UI_ERR_BAD_TYPE; e.constName = v.text; return 0;
    case ATTR_LABEL_TEXT: case ATTR_ITEM_NAME: if (!v.isText) return UI_ERR_BAD_TYPE; e.label = v.text; break;
    case ATTR_CHECKED: if (v.isText) return UI_ERR_BAD_TYPE; e.checked = v.num != 0; break;
    case ATTR_DIMMED: if (v.isText) return UI_ERR_BAD_TYPE; e.dimmed = v.num != 0; break;
    case ATTR_SHORTCUT_KEY: if (v.isText) return UI_ERR_BAD_TYPE; e.shortcut = int(v.num); return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
    ApplyEntry(e);
    return 0;
}

int SetMenuBarAttribute(int menuBar, int menuId, int attr, int value)
{
    UI_CALL();
    return MenuAttr(menuBar, menuId, attr, AttrValue{false, double(value), {}}, nullptr, false);
}

int SetMenuBarAttribute(int menuBar, int menuId, int attr, const char* value)
{
    UI_CALL();
    // A null string is refused before any lookup. An empty string is accepted.
    if (!value) return UI_ERR_BAD_VALUE;
    return MenuAttr(menuBar, menuId, attr, AttrValue{true, 0.0, value}, nullptr, false);
}

int SetMenuBarAttribute(int menuBar, int menuId, int attr, MenuCallbackPtr callback)
{
    UI_CALL();
    return MenuAttr(menuBar, menuId, attr, AttrValue{}, callback, true);
}

int GetMenuBarAttribute(int menuBar, int menuId, int attr, int* value)
{
    UI_CALL();
    MenuBar* b = Bar(menuBar);
    if (!b) return UI_ERR_BAD_MENU;
    if (!value) return UI_ERR_BAD_VALUE;
    if (menuId == 0) {
        // The range starts after ATTR_MENU_BAR_FONT because the font is text, which only the
        // string overload returns. The point-size default of 13 matches the one ApplyBarFont uses.
        if (attr <= ATTR_MENU_BAR_FONT || attr > ATTR_MENU_BAR_STRIKEOUT) return UI_ERR_BAD_ATTRIBUTE;
        *value = LookInt(b->look, attr, attr == ATTR_MENU_BAR_POINT_SIZE ? 13 : 0);
        return 0;
    }
    auto it = b->entries.find(menuId);
    if (it == b->entries.end()) return UI_ERR_BAD_MENU;
    switch (attr) {
    case ATTR_CHECKED: *value = it->second.checked; return 0;
    case ATTR_DIMMED: *value = it->second.dimmed; return 0;
    case ATTR_SHORTCUT_KEY: *value = it->second.shortcut; return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}

// Returns CopyOut's status: 0 on success, negative otherwise.
int GetMenuBarAttribute(int menuBar, int menuId, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    MenuBar* b = Bar(menuBar);
    if (!b) return UI_ERR_BAD_MENU;
    if (menuId == 0) {
        if (attr == ATTR_CONSTANT_NAME) return CopyOut(buffer, bufferSize, b->constName);
        if (attr == ATTR_MENU_BAR_FONT) return CopyOut(buffer, bufferSize, LookText(b->look, attr, "NIDialog"));
        return UI_ERR_BAD_ATTRIBUTE;
    }
    auto it = b->entries.find(menuId);
    if (it == b->entries.end()) return UI_ERR_BAD_MENU;
    if (attr == ATTR_CONSTANT_NAME) return CopyOut(buffer, bufferSize, it->second.constName);
    if (attr == ATTR_LABEL_TEXT || attr == ATTR_ITEM_NAME) return CopyOut(buffer, bufferSize, it->second.label);
    return UI_ERR_BAD_ATTRIBUTE;
}
