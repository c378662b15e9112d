// Input while a callback runs: every kind of control that a user changes
// through its widget (or as the driver does for trees, tables and graphs)
// while another callback runs is put back at once, its widget showing the
// model's value again and the refused-input hook told; a control without a
// callback, one on a dialog that the running callback serves itself, and
// any control outside a callback take the change. HoldUserInput holds it
// the same way and drops what waited. A menu item's check mark stays.
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/core/CLocale.h"
#include "tests/window/toolkit/UiEvents.h"
#include "tests/support/UserEdits.h"

namespace {

using cz::test::CountOf;
using cz::test::Recorded;

// Action that RunCb runs on the Run button's commit; DuringCommand sets it only for one click and
// clears it afterwards, so a commit at any other time runs nothing.
std::function<void()> g_during;
// Each (panel, control) pair the refused-input hook got for a value change; SetUp clears it, so
// after a case it holds that case's refusals only.
std::vector<std::pair<int, int>> g_refused;
std::vector<int> g_pressed;  // the events of presses that waited
// What GetRunningCommand reported at the last refusal; the test expects kind 1 with the Run button
// as the control inside a callback, and kind 0 when input is held or the change ran in a deferred
// call.
int g_runningKind = -1, g_runningCtrl = -1;

// Replaces the recorder on the Run button, so the click records nothing of its own; it always
// answers 0.
int RunCb(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT && g_during) g_during();
    return 0;
}

void RefusedHook(int panel, int control, int event)
{
    // Any other event is a press that waited, such as the held Run click (EVENT_COMMIT) or the
    // menu choice (EVENT_MENU); returning the void push_back is just an early exit.
    if (event != EVENT_VAL_CHANGED) return g_pressed.push_back(event);
    g_refused.emplace_back(panel, control);
    // Asked at the moment of refusal, so it shows what was running when the input came in.
    g_runningKind = GetRunningCommand(nullptr, &g_runningCtrl);
}

// With "%g", a model and a widget reading of the same number compare as equal text: true gives "1"
// and 60.0 gives "60".
std::string Num(double v) { return cz::FormatC("%g", v); }

class BusyInputTest : public cz::test::UiPanelTest {
protected:
    void SetUp() override
    {
        // The test body calls SetUp again for each case, so everything below is rebuilt fresh and
        // both global lists start empty.
        UiPanelTest::SetUp();
        g_refused.clear();
        g_pressed.clear();
        g_during = nullptr;
        SetRefusedInputHook(&RefusedHook);
        num = Make(CTRL_NUMERIC, "n", 10, 10);
        SetCtrlAttribute(panel, num, ATTR_DATA_TYPE, VAL_DOUBLE);
        str = Make(CTRL_STRING, "s", 50, 10);
        ring = Make(CTRL_RING, "r", 90, 10);
        InsertListItem(panel, ring, -1, "one", 1);
        InsertListItem(panel, ring, -1, "two", 2);
        box = Make(CTRL_TEXT_BOX, "t", 130, 10);
        check = Make(CTRL_CHECK_BOX, "c", 220, 10);
        toggle = Make(CTRL_TOGGLE_BUTTON, "", 250, 10);
        tree = Make(CTRL_TREE, "", 10, 200);
        // Two top-level items, "a" at index 0 and "b" at index 1; only item 1 gets a check mark,
        // which is what "tree mark" sets.
        for (const char* label : {"a", "b"}) InsertTreeItem(panel, tree, VAL_SIBLING, -1, VAL_LAST, label, nullptr, nullptr, 0);
        SetTreeItemAttribute(panel, tree, 1, ATTR_MARK_TYPE, VAL_MARK_CHECK);
        // Item 0 starts active, so picking item 1 is a real change.
        SetActiveTreeItem(panel, tree, 0);
        table = Make(CTRL_TABLE, "", 170, 200);
        InsertTableColumns(panel, table, -1, 1, VAL_CELL_NUMERIC);
        InsertTableRows(panel, table, -1, 2, VAL_USE_MASTER_CELL_TYPE);
        // Cell(1, 1) is the widget's row 0; "active table cell" moves to row 1, which the model
        // reads as y = 2.
        SetActiveTableCell(panel, table, Cell(1, 1));
        graph = Make(CTRL_GRAPH, "", 10, 420);
        SetCtrlAttribute(panel, graph, ATTR_NUM_CURSORS, 1);
        SetAxisRange(panel, graph, VAL_MANUAL, 0.0, 100.0, VAL_MANUAL, 0.0, 10.0);
        // The cursor starts at x = 10, so dragging it to 60 changes the value that the graph kind
        // reads.
        SetGraphCursor(panel, graph, 1, 10.0, 5.0);
        slide = Make(CTRL_NUMERIC_HSLIDE, "", 330, 10);
        // A press at 80% of the slide's width lands far from its start value on a 0 to 100 scale.
        SetCtrlAttribute(panel, slide, ATTR_MAX_VALUE, 100.0);
        run = Make(CTRL_COMMAND_BUTTON, "Run", 360, 10);
        InstallCtrlCallback(panel, run, RunCb, nullptr);
        // Lets the widgets take in what was set above before any case reads them.
        ProcessSystemEvents();
    }
    // Null when the control's widget is not a W.
    template <class W> W* Widget(int control) { return qobject_cast<W*>(UiTest_Widget(panel, control)); }

    // One kind of control: the user's change, the value the model holds and
    // the value its widget shows.
    struct Kind {
        const char* name;
        int* control;
        std::function<int(BusyInputTest&)> change;
        std::function<std::string(BusyInputTest&)> model, shown;
    };
    std::vector<Kind> Kinds();

    // change() inside the Run button's callback, as a long command's pump
    // takes the user's input.
    int DuringCommand(const std::function<int()>& change)
    {
        // Stays -1 if the Run click never reached RunCb's commit, so the test then skips the
        // answer check.
        int taken = -1;
        g_during = [&] {
            taken = change();
            // Pumping events inside the callback, as a long command's loop would, lets the
            // run-time put the change back while Run is still running.
            ProcessSystemEvents();
        };
        // The lambda captures taken and change by reference; this is fine only because g_during is
        // cleared before either goes out of scope.
        EXPECT_EQ(1, UiTest_ClickCtrl(panel, run));
        g_during = nullptr;
        return taken;
    }

    int num = 0, str = 0, ring = 0, box = 0, check = 0, toggle = 0, tree = 0, table = 0, graph = 0, slide = 0, run = 0;
};

std::vector<BusyInputTest::Kind> BusyInputTest::Kinds()
{
    using namespace cz::test;
    // The model's value in the form Shown() gives the widget's.
    auto model = [](BusyInputTest& t, int control) {
        char s[256] = "";
        int style = 0, index = -1;
        GetCtrlAttribute(t.panel, control, ATTR_CTRL_STYLE, &style);
        // A ring compares by the active item's label, a tree by its active index and a numeric by
        // "%.12g"; check boxes and toggles compare as 0 or 1, and every other style compares by
        // its string value.
        if (style == CTRL_RING) {
            GetCtrlIndex(t.panel, control, &index);
            GetLabelFromIndex(t.panel, control, index, s, sizeof s);
        } else if (style == CTRL_TREE) {
            GetActiveTreeItem(t.panel, control, &index);
            return std::to_string(index);
        } else if (style == CTRL_NUMERIC) {
            double v = 0;
            GetCtrlVal(t.panel, control, &v);
            return cz::FormatC("%.12g", v);
        } else if (style == CTRL_CHECK_BOX || style == CTRL_TOGGLE_BUTTON) {
            GetCtrlVal(t.panel, control, &index);
            return std::to_string(index);
        } else {
            GetCtrlVal(t.panel, control, s, sizeof s);
        }
        return std::string(s);
    };
    // A control whose widget edit is Edit(panel, control), read back as above.
    auto widgetKind = [model](const char* name, int* control, std::function<void(int, int)> edit) {
        // The driver's widget edits give no answer, so change returns -1 and the test checks only
        // the model and the widget.
        return Kind{name, control,
                    [control, edit](BusyInputTest& t) { return edit(t.panel, *control), -1; },
                    [control, model](BusyInputTest& t) { return model(t, *control); },
                    [control](BusyInputTest& t) { return Shown(t.panel, *control); }};
    };
    // Entries without a shown function, the graph cursor and the slide, skip the check that the
    // widget matches the model.
    return {
        widgetKind("number", &num, [](int p, int c) { EnterNumber(p, c, 42.0); }),
        widgetKind("text field", &str, [](int p, int c) { TypeIntoField(p, c, "Renamed"); }),
        widgetKind("ring", &ring, [](int p, int c) { PickRingItem(p, c, 1); }),
        widgetKind("text box", &box, [](int p, int c) { TypeIntoTextBox(p, c, "typed"); }),
        widgetKind("check box", &check, ClickBox),
        widgetKind("toggle button", &toggle, ClickBox),
        widgetKind("tree item", &tree, [](int p, int c) { PickTreeItem(p, c, 1); }),
        {"tree mark", &tree, [](BusyInputTest& t) { return UiTest_SetMarkState(t.panel, t.tree, 1, 1); },
         [](BusyInputTest& t) {
             int mark = -1;
             GetTreeItemAttribute(t.panel, t.tree, 1, ATTR_MARK_STATE, &mark);
             return Num(mark);
         },
         [](BusyInputTest& t) {
             return Num(t.Widget<QTreeWidget>(t.tree)->topLevelItem(1)->checkState(0) == Qt::Checked);
         }},
        {"table cell", &table, [](BusyInputTest& t) { return UiTest_TypeTableCell(t.panel, t.table, Cell(1, 1), "7") < 0 ? 0 : -1; },
         [](BusyInputTest& t) {
             double v = 0;
             GetTableCellVal(t.panel, t.table, Cell(1, 1), &v);
             return Num(v);
         },
         [](BusyInputTest& t) {
             QTableView* v = t.Widget<QTableView>(t.table);
             return Num(v->model()->index(0, 0).data().toString().toDouble());
         }},
        {"active table cell", &table, [](BusyInputTest& t) {
             QTableView* v = t.Widget<QTableView>(t.table);
             v->setCurrentIndex(v->model()->index(1, 0));  // a click or the Down key
             return -1;
         },
         [](BusyInputTest& t) {
             Point at{0, 0};
             GetActiveTableCell(t.panel, t.table, &at);
             return Num(at.y);
         },
         [](BusyInputTest& t) { return Num(t.Widget<QTableView>(t.table)->currentIndex().row() + 1); }},
        {"graph cursor", &graph, [](BusyInputTest& t) { return UiTest_DragGraphCursor(t.panel, t.graph, 1, 60.0, 5.0, 3); },
         [](BusyInputTest& t) {
             double x = 0, y = 0;
             GetGraphCursor(t.panel, t.graph, 1, &x, &y);
             return Num(x);
         },
         nullptr},
        {"slide", &slide,
         [](BusyInputTest& t) {
             QWidget* w = UiTest_Widget(t.panel, t.slide);
             const QPointF at(w->width() * 0.8, w->height() / 2.0);
             QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w, &press);
             return -1;
         },
         [model](BusyInputTest& t) { return model(t, t.slide); }, nullptr},
    };
}

// Each kind of control runs under each of the six situations; the first, fourth and sixth
// situations must put the change back, and the other three must take it.
TEST_F(BusyInputTest, ChangesDuringACallbackArePutBackUnlessTheControlTakesThemItself)
{
    enum Situation { kInCallback, kNoCallback, kServedDialog, kHeld, kIdle, kDeferred };
    const char* names[] = {"in a callback", "control without callback", "dialog served by the callback",
                           "input held", "no callback running", "in a deferred call (a popup it shows)"};
    for (int situation = kInCallback; situation <= kDeferred; ++situation) {
        for (const Kind& k : Kinds()) {
            SCOPED_TRACE(std::string(k.name) + ", " + names[situation]);
            // Rebuilds the panel, so the value read into before is the control's start value in
            // every case.
            SetUp();  // every control back at its start
            const std::string before = k.model(*this);
            // Removing the control's callback means no callback would get the change, so it is
            // taken even while Run's callback runs.
            if (situation == kNoCallback) InstallCtrlCallback(panel, *k.control, nullptr, nullptr);
            // Marks the panel as served by the running callback itself, so input reaching it
            // inside Run's callback is taken.
            if (situation == kServedDialog) SetPanelAttribute(panel, ATTR_INPUT_IN_CALLBACK, 1);
            int taken = -1;
            bool quiet = true;  // no event of the control reached a callback
            // Clearing the record first means quiet reflects only the events this one change
            // produced.
            auto change = [&] {
                Recorded().clear();
                const int answer = k.change(*this);
                quiet = Recorded().empty();
                return answer;
            };
            // Lives until the deferred call has run, below.
            std::function<void()> call;
            if (situation == kIdle) {
                taken = change();
            } else if (situation == kHeld) {
                HoldUserInput(1);
                taken = change();
                // The click waits while input is held: it is reported to the hook as a press but
                // does not run.
                EXPECT_EQ(1, UiTest_ClickCtrl(panel, run));  // a press waits, told ...
                HoldUserInput(0);
                // Once input is released, nothing that waited is left in the queue.
                EXPECT_EQ(0, UiTest_QueuedUserEvents());      // ... and is dropped
                EXPECT_EQ(std::vector<int>{EVENT_COMMIT}, g_pressed);
            } else if (situation == kDeferred) {
                call = [&] { taken = change(), ProcessSystemEvents(); };
                // The call is passed by address; it stays alive in the loop body until
                // ProcessSystemEvents below runs it.
                PostDeferredCall([](void* f) { (*static_cast<std::function<void()>*>(f))(); }, &call);
            } else {
                taken = DuringCommand(change);
            }
            ProcessSystemEvents();
            if (situation == kInCallback || situation == kHeld || situation == kDeferred) {
                // Only a kind that returns an answer is checked; -1 means the driver gave none.
                if (taken >= 0) {
                    EXPECT_EQ(0, taken);
                }
                EXPECT_EQ(before, k.model(*this));
                EXPECT_TRUE(quiet);
                ASSERT_FALSE(g_refused.empty());
                // Each refusal must name this case's control; a refusal naming any other control
                // fails the case.
                for (const auto& r : g_refused) EXPECT_EQ(std::make_pair(panel, *k.control), r);
                EXPECT_EQ(situation == kInCallback ? 1 : 0, g_runningKind);
                if (situation == kInCallback) {
                    EXPECT_EQ(run, g_runningCtrl);
                }
            } else {
                if (taken >= 0) {
                    EXPECT_EQ(1, taken);
                }
                // Every kind's start value differs from what its change enters, so a change that
                // was taken always shows up here.
                EXPECT_NE(before, k.model(*this));
                EXPECT_TRUE(g_refused.empty());
            }
            // Checked in every situation: whether the change was refused or taken, the widget ends
            // up showing the model's value.
            if (k.shown) {
                EXPECT_EQ(k.model(*this), k.shown(*this)) << "the widget shows what the model holds";
            }
        }
    }
}

// A checkable menu item chosen while a callback runs keeps its mark: the
// choice waits in the queue, its callback has not toggled anything.
TEST_F(BusyInputTest, AMenuItemsCheckMarkStaysWhileACallbackRuns)
{
    const int bar = NewMenuBar(panel);
    const int menu = NewMenu(bar, "Project", -1);
    const int item = NewMenuItem(bar, menu, "Hide", -1, 0, [](int, int, void*, int) {}, nullptr);
    SetMenuBarAttribute(bar, item, ATTR_CHECKED, 1);
    QAction* action = nullptr;
    // The menu bar widgets sit on the panel's top-level window, so the item is found by its text
    // there.
    for (QMenuBar* mb : UiTest_Widget(panel, 0)->window()->findChildren<QMenuBar*>())
        for (QAction* a : mb->findChildren<QAction*>())
            if (a->text() == "Hide") action = a;
    ASSERT_NE(action, nullptr);
    // The comma makes the change return 1, so a QAction::trigger that runs during the command is
    // checked like the others.
    DuringCommand([&] { return action->trigger(), 1; });
    // The item was checked before the trigger, so it must still be checked afterwards.
    EXPECT_TRUE(action->isChecked());
    // The choice is reported as a press that waited, not as a refused value change.
    EXPECT_EQ(std::vector<int>{EVENT_MENU}, g_pressed);
    int checked = -1;
    // The run-time's own checked attribute must also still be 1.
    GetMenuBarAttribute(bar, item, ATTR_CHECKED, &checked);
    EXPECT_EQ(1, checked);
}

} // namespace
