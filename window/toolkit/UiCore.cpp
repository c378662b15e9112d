// Run-time core: the application object, handle look-up, text conversion,
// event dispatch and the user-event queue, the event loop, clock and Delay,
// system and monitor attributes.
#include "window/toolkit/UiModel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"

namespace cz::ui {

namespace {

// Created once and kept until the process ends. Destroying it during static
// destruction (a static owner, an exit handler) runs after Qt's own lazily
// created statics are gone and crashes in its destructor; nothing the
// program keeps needs the destructor to run.
QApplication* g_ownedApp = nullptr;
int g_argc = 1;
char g_arg0[] = "cadenza";
char* g_argv[] = {g_arg0, nullptr};

QElapsedTimer& RealClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock;
}

std::vector<QEventLoop*> g_loops;

// Validates UTF-8; Latin-1 texts (the 8-bit micro sign) fail here.
bool IsValidUtf8(const char* s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned char c = *p;
        int n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (n < 0) return false;
        ++p;
        for (int i = 0; i < n; ++i, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

} // namespace

Runtime& RT()
{
    // Like the application object, the model lives to the end of the
    // process: its pixmaps and widget pointers must not be destroyed during
    // static destruction, after parts of Qt they depend on are gone.
    static Runtime* rt = new Runtime;
    return *rt;
}

bool EnsureApp()
{
    if (QApplication::instance()) return true;
    g_ownedApp = new QApplication(g_argc, g_argv);
    SetUpRuntimeLook();
    // Qt takes the locale from the environment; every number the program
    // writes or parses must use the C locale.
    cz::UseCLocaleForNumbers();
    std::setlocale(LC_NUMERIC, "C");
    RealClock();
    return true;
}

int CountCall()
{
    EnsureApp();
    InstallFocusWatch();
    WatchPalette();
    Runtime& rt = RT();
    ++rt.callCount;
    if (rt.failAt > 0 && rt.callCount == rt.failAt) {
        rt.failAt = 0;
        return rt.failStatus;
    }
    return 0;
}

Panel* FindPanel(int handle)
{
    auto it = RT().panels.find(handle);
    return it == RT().panels.end() ? nullptr : &it->second;
}

Ctrl* FindCtrl(int panel, int control)
{
    Panel* p = FindPanel(panel);
    if (!p) return nullptr;
    auto it = p->ctrls.find(control);
    return it == p->ctrls.end() ? nullptr : &it->second;
}

Ctrl* FindCtrl(int panel, int control, int* status)
{
    Panel* p = FindPanel(panel);
    if (!p) {
        *status = UI_ERR_BAD_PANEL;
        return nullptr;
    }
    auto it = p->ctrls.find(control);
    if (it == p->ctrls.end()) {
        *status = UI_ERR_BAD_CONTROL;
        return nullptr;
    }
    *status = 0;
    return &it->second;
}

QString QStr(const char* text)
{
    if (!text) return QString();
    if (IsValidUtf8(text)) return QString::fromUtf8(text);
    return QString::fromLatin1(text);
}

QString QStr(const std::string& text) { return QStr(text.c_str()); }

std::string StdStr(const QString& text) { return text.toUtf8().toStdString(); }

int CopyOut(char* buffer, int size, const std::string& text)
{
    if (!buffer || size <= 0) return UI_ERR_BAD_VALUE;
    cz::CopyText(buffer, std::size_t(size), text);
    return 0;
}

QString MnemonicLabel(const std::string& label)
{
    // "__x" marks the mnemonic; Qt marks it with '&' (a literal '&' doubles).
    QString in = QStr(label), out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1Char('&')) out += QStringLiteral("&&");
        else if (in.mid(i, 2) == QStringLiteral("__") && i + 2 < in.size()) { out += QLatin1Char('&'); ++i; }
        else out += in[i];
    }
    return out;
}

QString ColorCss(int rgb)
{
    if (rgb & VAL_TRANSPARENT) return QStringLiteral("transparent");
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

bool IsIntegerType(int dataType) { return dataType != VAL_DOUBLE && dataType != VAL_STRING; }

void DefaultRange(int dataType, double* minV, double* maxV)
{
    switch (dataType) {
    case VAL_INTEGER: *minV = -2147483648.0; *maxV = 2147483647.0; break;
    case VAL_UNSIGNED_SHORT_INTEGER: *minV = 0.0; *maxV = 65535.0; break;
    case VAL_UNSIGNED_INTEGER: *minV = 0.0; *maxV = 4294967295.0; break;
    default: *minV = -1.0e300; *maxV = 1.0e300; break;
    }
}

double CoerceToType(double value, int dataType)
{
    if (!IsIntegerType(dataType)) return value;
    double lo, hi;
    DefaultRange(dataType, &lo, &hi);
    double t = std::trunc(value);
    return t < lo ? lo : t > hi ? hi : t;
}

std::string FormatNumber(double value, int dataType, int precision, int format)
{
    if (IsIntegerType(dataType)) {
        if (format == 3) return cz::FormatC("%llX", (unsigned long long)(long long)value);
        return cz::FormatC("%lld", (long long)value);
    }
    int prec = precision < 0 ? 0 : precision > 15 ? 15 : precision;
    if (format == 2 || format == 1) return cz::FormatC("%.*e", prec, value);
    return cz::FormatC("%.*f", prec, value);
}

std::string FormatShownNumber(const Ctrl& c, double v)
{
    std::string text = FormatNumber(v, c.dataType, c.precision, c.format);
    const bool outside = c.minV <= c.maxV && (v < c.minV || v > c.maxV);
    if (!outside || IsIntegerType(c.dataType) || !std::isfinite(v) || c.format != 0) return text;
    return cz::FixedRealC(v, c.precision);
}

int LookInt(const AttrMap& look, int attr, int fallback)
{
    auto it = look.find(attr);
    return it == look.end() || it->second.isText ? fallback : int(it->second.num);
}

std::string LookText(const AttrMap& look, int attr, const std::string& fallback)
{
    auto it = look.find(attr);
    return it == look.end() || !it->second.isText ? fallback : it->second.text;
}

// ---------------------------------------------------------------------------
// Deferred widget updates

namespace {

void PostFlush(Runtime& rt)
{
    if (!rt.flushPosted && QApplication::instance()) {
        rt.flushPosted = true;
        QTimer::singleShot(0, [] { FlushDirty(); });
    }
}

} // namespace

void MarkDirty(const Ctrl& ctrl)
{
    Runtime& rt = RT();
    rt.dirty.insert({ctrl.panel, ctrl.id});
    PostFlush(rt);
}

void MarkFacesDirty(const Ctrl& ctrl, bool band)
{
    Runtime& rt = RT();
    if (!band) {
        rt.facesDirty.insert({ctrl.panel, ctrl.id});
    } else if (const Panel* p = FindPanel(ctrl.panel)) {
        for (const auto& [id, c] : p->ctrls)
            if (id != ctrl.id) rt.facesDirty.insert({ctrl.panel, id});
    }
    PostFlush(rt);
}

void FlushDirty()
{
    Runtime& rt = RT();
    rt.flushPosted = false;
    auto dirty = std::move(rt.dirty);
    rt.dirty.clear();
    for (const auto& [panel, control] : dirty)
        if (Ctrl* c = FindCtrl(panel, control)) FlushCtrl(*c);
    auto faces = std::move(rt.facesDirty);
    rt.facesDirty.clear();
    for (const auto& [panel, control] : faces)
        if (Ctrl* c = FindCtrl(panel, control)) RelookOnNewFace(*c);
}

void FlushCtrl(Ctrl& ctrl)
{
    switch (ctrl.kind) {
    case CTRL_TEXT_BOX: FlushTextBox(ctrl); break;
    case CTRL_TREE: FlushTree(ctrl); break;
    case CTRL_TABLE: FlushTable(ctrl); break;
    case CTRL_GRAPH:
    case CTRL_CANVAS: UpdateGraphWidget(ctrl); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Events

namespace {

// Marks the outermost callback as the running command for its length (a
// nested loop's callbacks mark themselves and put it back).
//
// The outermost command also keeps the keyboard focus where it was: a
// control it dims (or hides) hands the focus on to the next one that takes
// it, which may be a field that the next key typed would change. When the
// command ends, the focus goes back to the control that had it, or, while
// that one cannot take it, to none; not when the user or the program put it
// meanwhile on a control that can still take it (a Stop pressed and dimmed
// since hands it back as well).
class RunningCommand {
public:
    RunningCommand(int kind, int panel, int control)
        : kind_(RT().runningKind), panel_(RT().runningPanel), ctrl_(RT().runningCtrl),
          outer_(RT().callbackDepth == 0)
    {
        Runtime& rt = RT();
        if (!outer_) return;
        rt.runningKind = kind;
        rt.runningPanel = panel;
        rt.runningCtrl = control;
        focus_ = QApplication::focusWidget();
        rt.commandFocusWindow = focus_ ? focus_->window() : nullptr;
        rt.commandFocusPlaced = nullptr;
    }
    ~RunningCommand()
    {
        Runtime& rt = RT();
        rt.runningKind = kind_;
        rt.runningPanel = panel_;
        rt.runningCtrl = ctrl_;
        if (!outer_) return;
        rt.takenRefused.clear();
        QWidget* placed = rt.commandFocusPlaced;
        if (!placed || !TakesFocus(placed)) {
            if (QWidget* had = focus_ ? focus_.data() : placed) GiveFocusBack(had);
        }
        rt.commandFocusWindow = nullptr;
        rt.commandFocusPlaced = nullptr;
    }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

private:
    static bool TakesFocus(const QWidget* w)
    {
        return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
    }
    static void GiveFocusBack(QWidget* had)
    {
        QWidget* now = had->window()->focusWidget();
        if (now == had) return;
        FocusQuiet quiet;
        if (TakesFocus(had))
            had->setFocus(Qt::OtherFocusReason);
        else if (now)
            now->clearFocus();
    }

    int kind_, panel_, ctrl_;
    bool outer_;
    QPointer<QWidget> focus_;
};

// The field that has the keyboard focus in each window, then the open cell
// editors: the names of the entries the program did not keep as typed.
// ending: a number beyond its range is refused rather than limited.
std::vector<std::string> TakeShown(bool ending = false)
{
    std::vector<std::string> refused;
    if (!QApplication::instance()) return refused;
    struct RefuseLimited {
        bool before = RT().refuseLimited;
        explicit RefuseLimited(bool on) { RT().refuseLimited = before || on; }
        ~RefuseLimited() { RT().refuseLimited = before; }
    } const strict(ending);
    std::vector<QPointer<QWidget>> focused{QApplication::focusWidget()};
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) focused.emplace_back(top->focusWidget());
    std::set<std::pair<int, int>> seen;
    for (const QPointer<QWidget>& f : focused) {
        int panel = 0, control = 0;
        // A commit's callback may have discarded a window met earlier.
        if (!f || !CtrlOfWidget(f, &panel, &control) || !seen.insert({panel, control}).second) continue;
        Ctrl* c = FindCtrl(panel, control);
        if (!c || c->kind == CTRL_TABLE) continue;
        const std::string name = CtrlEntryName(*c);
        if (TakeTypedEntry(*c) == 0) refused.push_back(name);
    }
    SubmitOpenTableEditors(&refused);
    return refused;
}

// Whether the panel (or one around it) is a dialog served by the loop of
// the callback that runs.
bool InputTakenInCallback(int panel)
{
    for (int depth = 0; panel > 0 && depth < 64; ++depth) {
        const Panel* p = FindPanel(panel);
        if (!p) return false;
        if (p->inputInCallback) return true;
        panel = p->tabOwnerPanel ? p->tabOwnerPanel : p->parent;
    }
    return false;
}

} // namespace

bool PutBackWhileBusy(Ctrl& c)
{
    Runtime& rt = RT();
    if (rt.callbackDepth == 0 || !c.callback || InputTakenInCallback(c.panel)) return false;
    switch (c.kind) {
    case CTRL_TEXT_BOX: c.textBoxReset = true; MarkDirty(c); break;
    case CTRL_TREE: case CTRL_TABLE: case CTRL_GRAPH: MarkDirty(c); break;
    default: ApplyValue(c); break;
    }
    if (rt.refusedHook) rt.refusedHook(c.panel, c.id, EVENT_VAL_CHANGED);
    return true;
}

int RaiseCtrlEvent(int panel, int control, int event, int data1, int data2)
{
    Runtime& rt = RT();
    Ctrl* c = FindCtrl(panel, control);
    if (!c) return 0;
    if (rt.callbackDepth > 0) {
        // No second callback while one runs: commits wait for GetUserEvent,
        // everything else the user does meanwhile is dropped.
        if (event != EVENT_COMMIT) return 0;
        rt.userEvents.push_back({EVENT_COMMIT, panel, control});
        if (c->callback && rt.refusedHook && !InputTakenInCallback(panel)) rt.refusedHook(panel, control, EVENT_COMMIT);
        return 0;
    }
    if (!c->callback) return 0;
    if (event == EVENT_COMMIT && rt.commandHook) {
        ++rt.callbackDepth;
        rt.commandHook();
        --rt.callbackDepth;
        c = FindCtrl(panel, control);
        if (!c || !c->callback) return 0;
    }
    CtrlCallbackPtr cb = c->callback;
    void* data = c->callbackData;
    const RunningCommand running(1, panel, control);
    ++rt.callbackDepth;
    int result = cb(panel, control, event, data, data1, data2);
    --rt.callbackDepth;
    return result;
}

void TakeBeforeCommand(bool ending)
{
    if (RT().callbackDepth > 0) return;
    std::vector<std::string> refused = TakeShown(ending);
    RT().takenRefused = std::move(refused);
}

int RaisePanelEvent(int panel, int event, int data1, int data2)
{
    Runtime& rt = RT();
    Panel* p = FindPanel(panel);
    if (!p) return 0;
    if (rt.callbackDepth > 0) {
        if (event == EVENT_CLOSE && rt.deferredHook) rt.deferredHook(EVENT_CLOSE, panel, 0);
        return 0;
    }
    // Closing a window ends what it shows: what was typed there is taken
    // first, as leaving the field would. The commit may discard the panel.
    if (event == EVENT_CLOSE && p->callback) {
        if (rt.commandHook) {
            ++rt.callbackDepth;
            rt.commandHook();
            --rt.callbackDepth;
        }
        TakeBeforeCommand(panel == rt.endingPanel);
        p = FindPanel(panel);
        if (!p) return 0;
    }
    if (!p->callback) return 0;
    PanelCallbackPtr cb = p->callback;
    void* data = p->callbackData;
    const RunningCommand running(3, panel, 0);
    ++rt.callbackDepth;
    int result = cb(panel, event, data, data1, data2);
    --rt.callbackDepth;
    return result;
}

void RaiseMenuEvent(int menuBar, int item)
{
    Runtime& rt = RT();
    auto it = rt.menuBars.find(menuBar);
    if (it == rt.menuBars.end()) return;
    auto e = it->second.entries.find(item);
    if (e == it->second.entries.end() || e->second.separator || e->second.dimmed) return;
    int panel = it->second.panel;
    if (rt.callbackDepth > 0) {
        // The item's check mark stays what the program holds: the callback
        // that would change it cannot run now.
        if (QAction* a = e->second.action) {
            QSignalBlocker block(a);
            a->setChecked(e->second.checked != 0);
        }
        rt.userEvents.push_back({EVENT_MENU, panel, item});
        if (rt.deferredHook) rt.deferredHook(EVENT_MENU, panel, item);
        if (rt.refusedHook) rt.refusedHook(panel, item, EVENT_MENU);
        return;
    }
    if (!e->second.callback) return;
    if (rt.commandHook) {
        ++rt.callbackDepth;
        rt.commandHook();
        --rt.callbackDepth;
    }
    // Choosing a menu item by its shortcut takes no focus from the field
    // being typed in, and the command must see what was typed; a refusal's
    // message stays for the command.
    TakeBeforeCommand(item == rt.endingItem && panel == rt.endingPanel);
    // The commit's callback may have changed the menus: look the item up again.
    it = rt.menuBars.find(menuBar);
    if (it == rt.menuBars.end()) return;
    e = it->second.entries.find(item);
    if (e == it->second.entries.end() || e->second.separator || e->second.dimmed || !e->second.callback) return;
    MenuCallbackPtr cb = e->second.callback;
    void* data = e->second.callbackData;
    const RunningCommand running(2, panel, item);
    ++rt.callbackDepth;
    cb(menuBar, item, data, panel);
    --rt.callbackDepth;
}

} // namespace cz::ui

using namespace cz::ui;

// ---------------------------------------------------------------------------
// Life cycle

int InitUserInterface(int argc, char** argv)
{
    if (!QApplication::instance() && argc > 0 && argv) {
        g_argc = argc;
        static std::vector<char*> args(argv, argv + argc);
        args.push_back(nullptr);
        g_ownedApp = new QApplication(g_argc, args.data());
        SetUpRuntimeLook();
        cz::UseCLocaleForNumbers();
        std::setlocale(LC_NUMERIC, "C");
    }
    EnsureApp();
    return 0;
}

int CloseUserInterface()
{
    EnsureApp();
    Runtime& rt = RT();
    std::vector<int> handles;
    for (auto& [h, p] : rt.panels)
        if (p.parent == 0 && p.tabOwnerPanel == 0) handles.push_back(h);
    for (int h : handles) DiscardPanelTree(h);
    rt.panels.clear();
    for (auto& [h, bar] : rt.menuBars)
        if (bar.bar) bar.bar->deleteLater();
    rt.menuBars.clear();
    rt.bitmaps.clear();
    rt.userEvents.clear();
    rt.dirty.clear();
    rt.facesDirty.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

// ---------------------------------------------------------------------------
// Event loop

int RunUserInterface()
{
    UI_CALL();
    Runtime& rt = RT();
    if (rt.displayLost) return rt.quitCode;
    FlushDirty();
    QEventLoop loop;
    g_loops.push_back(&loop);
    // Callbacks of a nested loop (a modal dialog's) dispatch normally.
    int savedDepth = rt.callbackDepth;
    rt.callbackDepth = 0;
    ++rt.activeLoops;
    int code = loop.exec();
    --rt.activeLoops;
    rt.callbackDepth = savedDepth;
    g_loops.pop_back();
    return code;
}

int QuitUserInterface(int returnCode)
{
    UI_CALL();
    RT().quitCode = returnCode;
    if (!g_loops.empty()) g_loops.back()->exit(returnCode);
    return 0;
}

int ProcessSystemEvents()
{
    UI_CALL();
    if (RT().displayLost) return 0;
    FlushDirty();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    FlushDirty();
    return 0;
}

int ProcessDrawEvents()
{
    UI_CALL();
    if (RT().displayLost) return 0;
    FlushDirty();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return 0;
}

int GetUserEvent(int waitMode, int* panel, int* control)
{
    UI_CALL();
    Runtime& rt = RT();
    if (rt.displayLost) return 0;
    FlushDirty();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (rt.userEvents.empty() && waitMode == VAL_WAIT && !QCoreApplication::closingDown()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (rt.fakeClock) break; // tests never block
    }
    if (rt.userEvents.empty()) return 0;
    UserEvent e = rt.userEvents.front();
    rt.userEvents.pop_front();
    if (panel) *panel = e.panel;
    if (control) *control = e.control;
    return e.event;
}

int TakeUserEvent(int* panel, int* control)
{
    UI_CALL();
    Runtime& rt = RT();
    if (rt.userEvents.empty()) return 0;
    UserEvent e = rt.userEvents.front();
    rt.userEvents.pop_front();
    if (panel) *panel = e.panel;
    if (control) *control = e.control;
    return e.event;
}

int CallbackRunning()
{
    EnsureApp();
    return RT().callbackDepth > 0 ? 1 : 0;
}

namespace {

// ms between looks at whether the running command has ended.
constexpr int kDeferredRetryMs = 50;

void RunWhenIdle(DeferredCallbackPtr fn, void* data)
{
    Runtime& rt = RT();
    if (rt.callbackDepth > 0) {
        QTimer::singleShot(kDeferredRetryMs, [fn, data] { RunWhenIdle(fn, data); });
        return;
    }
    // A command of its own while it runs (a popup's loop turns inside it):
    // no callback, exit or second deferred call starts in the middle of it.
    ++rt.callbackDepth;
    fn(data);
    --rt.callbackDepth;
}

} // namespace

int PostDeferredCall(DeferredCallbackPtr fn, void* callbackData)
{
    // The application object is never destroyed once made (see EnsureApp);
    // posting to it is safe from any thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || fn == nullptr) return UI_ERR_NOT_INITIALISED;
    QMetaObject::invokeMethod(app, [fn, callbackData] { RunWhenIdle(fn, callbackData); }, Qt::QueuedConnection);
    return 0;
}

void SetDeferredEventHook(DeferredEventHook hook)
{
    EnsureApp();
    RT().deferredHook = hook;
}

void SetUserCommandHook(UserCommandHook hook)
{
    RT().commandHook = hook;
}

void SetRefusedInputHook(RefusedInputHook hook)
{
    EnsureApp();
    RT().refusedHook = hook;
}

int GetRunningCommand(int* panel, int* control)
{
    EnsureApp();
    const Runtime& rt = RT();
    if (panel) *panel = rt.runningPanel;
    if (control) *control = rt.runningCtrl;
    return rt.runningKind;
}

namespace {

int JoinTaken(bool ending, char* names, int size)
{
    EnsureApp();
    Runtime& rt = RT();
    const std::vector<std::string> refused = rt.callbackDepth == 0 ? TakeShown(ending) : rt.takenRefused;
    std::string joined;
    for (const std::string& name : refused) joined += (joined.empty() ? "" : ", ") + name;
    if (names && size > 0) cz::CopyText(names, size_t(size), joined);
    return int(refused.size());
}

} // namespace

int TakeShownEntries(char* names, int size) { return JoinTaken(false, names, size); }
int TakeShownEntriesBeforeEnd(char* names, int size) { return JoinTaken(true, names, size); }

void SetEndingCommands(int panel, int item)
{
    EnsureApp();
    RT().endingPanel = panel;
    RT().endingItem = item;
}

void SetDisplayLost(int lost)
{
    EnsureApp();
    RT().displayLost = lost != 0;
}

void HoldUserInput(int on)
{
    EnsureApp();
    Runtime& rt = RT();
    if (on) {
        ++rt.inputHolds;
        ++rt.callbackDepth;
        return;
    }
    if (rt.inputHolds == 0) return;
    --rt.inputHolds;
    if (rt.callbackDepth > 0) --rt.callbackDepth;
    if (rt.callbackDepth == 0) rt.userEvents.clear();
}

double Timer()
{
    EnsureApp();
    Runtime& rt = RT();
    if (rt.fakeClock) return rt.fakeNow;
    return double(RealClock().nsecsElapsed()) * 1e-9;
}

int Delay(double seconds)
{
    UI_CALL();
    Runtime& rt = RT();
    if (!(seconds > 0.0)) return 0;
    rt.totalDelay += seconds;
    if (rt.displayLost) {
        QThread::usleep(static_cast<unsigned long>(seconds * 1e6));
        return 0;
    }
    if (rt.fakeClock) {
        rt.fakeNow += seconds;
        FlushDirty();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return 0;
    }
    const qint64 end = RealClock().nsecsElapsed() + qint64(seconds * 1e9);
    while (RealClock().nsecsElapsed() < end) {
        FlushDirty();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// System and monitors. There is one monitor id per screen, 1-based.

namespace cz::ui {
void ScreenSize(int* width, int* height)
{
    Runtime& rt = RT();
    if (rt.fakeMonitorWidth > 0 && rt.fakeMonitorHeight > 0) {
        *width = rt.fakeMonitorWidth;
        *height = rt.fakeMonitorHeight;
        return;
    }
    QScreen* s = QGuiApplication::primaryScreen();
    QRect r = s ? s->geometry() : QRect(0, 0, 1920, 1080);
    *width = r.width();
    *height = r.height();
}

QRect ScreenWorkArea()
{
    Runtime& rt = RT();
    if (rt.fakeMonitorWidth > 0 && rt.fakeMonitorHeight > 0) return QRect(0, 0, rt.fakeMonitorWidth, rt.fakeMonitorHeight);
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return QRect(0, 0, 1920, 1080);
    // A platform that keeps no desktop panels may give no sound work area
    // (the offscreen one leaves it unset): the whole screen then.
    const QRect all = s->geometry(), work = s->availableGeometry();
    return work.isValid() && all.contains(work) ? work : all;
}
} // namespace cz::ui

int GetSystemAttribute(int attr, int* value)
{
    UI_CALL();
    if (!value) return UI_ERR_BAD_VALUE;
    switch (attr) {
    case ATTR_RESOLUTION_ADJUSTMENT: *value = RT().resolutionAdjustment; return 0;
    case ATTR_PRIMARY_MONITOR:
    case ATTR_DEFAULT_MONITOR: *value = 1; return 0;
    case ATTR_NUM_MONITORS: *value = RT().fakeMonitorWidth > 0 ? 1 : std::max<int>(1, int(QGuiApplication::screens().size())); return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}

int SetSystemAttribute(int attr, int value)
{
    UI_CALL();
    if (attr != ATTR_RESOLUTION_ADJUSTMENT) return UI_ERR_BAD_ATTRIBUTE;
    if (value < -1 || value > 100) return UI_ERR_BAD_VALUE;
    RT().resolutionAdjustment = value;
    return 0;
}

int GetMonitorFromPanel(int panel, int* monitor)
{
    UI_CALL();
    if (!FindPanel(panel)) return UI_ERR_BAD_PANEL;
    if (!monitor) return UI_ERR_BAD_VALUE;
    *monitor = 1;
    return 0;
}

int GetMonitorAttribute(int monitor, int attr, int* value)
{
    UI_CALL();
    if (monitor != 1) return UI_ERR_BAD_VALUE;
    if (!value) return UI_ERR_BAD_VALUE;
    int w, h;
    ScreenSize(&w, &h);
    switch (attr) {
    case ATTR_SYSTEM_MONITOR_HEIGHT: *value = h; return 0;
    case ATTR_SYSTEM_MONITOR_WIDTH: *value = w; return 0;
    case ATTR_SYSTEM_MONITOR_TOP:
    case ATTR_SYSTEM_MONITOR_LEFT: *value = 0; return 0;
    case ATTR_MONITOR_WORK_HEIGHT: *value = ScreenWorkArea().height(); return 0;
    case ATTR_MONITOR_WORK_WIDTH: *value = ScreenWorkArea().width(); return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}
