// Panels: top-level windows, child panels and the panels behind tab pages.
// Geometry is absolute pixels (top, left, height x width of the client
// area); the close box raises the panel's close event and never closes the
// window by itself.
#include "window/toolkit/UiModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cz::ui {

namespace {

void FocusChain(int handle, std::vector<QWidget*>* out, int depth);

// Top-level window: an optional menu bar above the client area. On a
// screen too small for it the window is made as large as the screen's work
// area allows and the client area scrolls inside it (the focus brings a
// control into view); its title bar and menu bar always lie on the screen.
class PanelWindow : public QWidget {
public:
    explicit PanelWindow(int handle) : handle_(handle)
    {
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (scroll_ && now && scroll_->widget() && scroll_->widget()->isAncestorOf(now))
                scroll_->ensureWidgetVisible(now, kRevealMargin, kRevealMargin);
        });
    }
    void Arrange()
    {
        int y = 0;
        Panel* p = FindPanel(handle_);
        if (!p) return;
        QMenuBar* mb = nullptr;
        if (p->menuBar) {
            auto it = RT().menuBars.find(p->menuBar);
            if (it != RT().menuBars.end() && it->second.bar) {
                mb = it->second.bar;
                y = mb->sizeHint().height();
            }
        }
        const QRect area = ScreenWorkArea();
        const QMargins frame = FrameMargins();
        const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom() - y);
        const QSize client(p->width, p->height);
        const QSize shown = Scrolled(p, client, room);
        if (scroll_) {
            p->client->resize(client);
            scroll_->setGeometry(0, y, shown.width(), shown.height());
        } else if (p->client) {
            p->client->setGeometry(0, y, p->width, p->height);
        }
        if (mb) mb->setGeometry(0, 0, shown.width(), y);
        setFixedSize(shown.width(), shown.height() + y);
    }
    // The window's place: the panel's, moved as far as it needs to lie in
    // the work area (at its top left corner when it is larger).
    void Place(int left, int top)
    {
        const QRect area = ScreenWorkArea();
        const QRect outer = frameGeometry();
        const QMargins frame = FrameMargins();
        const int width = std::max(outer.width(), this->width() + frame.left() + frame.right());
        const int height = std::max(outer.height(), this->height() + frame.top() + frame.bottom());
        const int x = std::max(area.left(), std::min(left, area.left() + area.width() - width));
        const int y = std::max(area.top(), std::min(top, area.top() + area.height() - height));
        move(x, y);
    }

protected:
    // Tab and Shift+Tab take the controls in their panels' own order, the
    // panels nested as they are shown (a tab control's page after its tab
    // bar, a panel's child panels after its controls); past the last
    // control the first follows.
    bool focusNextPrevChild(bool next) override
    {
        std::vector<QWidget*> chain;
        FocusChain(handle_, &chain, 0);
        const int n = int(chain.size());
        QWidget* now = focusWidget();
        int at = next ? -1 : n;
        for (int i = 0; i < n && now; ++i)
            if (chain[size_t(i)] == now || chain[size_t(i)]->isAncestorOf(now)) at = i;
        for (int k = 1; k <= n; ++k) {
            const int i = ((at + (next ? k : -k)) % n + n) % n;
            QWidget* w = chain[size_t(i)];
            if (w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return QWidget::focusNextPrevChild(next);
    }
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        // The window system tells the frame it draws once the window is
        // shown: size and place are made again with it, the first time at
        // the panel's place, later where the user left the window (kept on
        // the screen).
        QTimer::singleShot(0, this, [this] {
            Panel* p = FindPanel(handle_);
            if (!p) return;
            Arrange();
            Place(placed_ ? x() : p->left, placed_ ? y() : p->top);
            placed_ = true;
        });
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The program decides what closing means (the panel's close event).
        e->ignore();
        RaisePanelEvent(handle_, EVENT_CLOSE, 0, 0);
    }
    // Keys that no control took: Escape, Return and Delete press the
    // buttons their panels name.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(e);
        if (!HandleWindowKey(handle_, focusWidget(), e->key())) QWidget::keyPressEvent(e);
    }

private:
    // Room left around a control the focus scrolls into view.
    static constexpr int kRevealMargin = 8;

    // The frame the window system draws round the window: known once it is
    // shown (none on the offscreen platform).
    QMargins FrameMargins() const
    {
        if (!isVisible()) return {};
        const QRect outer = frameGeometry(), inner = geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    }
    // Puts the client area into a scroll area when it does not fit room
    // (and back when it does); the size the client area is shown at.
    QSize Scrolled(Panel* p, QSize client, QSize room)
    {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        bool across = client.width() > room.width(), down = client.height() > room.height();
        if (across && !down) down = client.height() + bar > room.height();
        if (down && !across) across = client.width() + bar > room.width();
        if ((across || down) && !scroll_ && p->client) {
            scroll_ = new QScrollArea(this);
            scroll_->setFrameShape(QFrame::NoFrame);
            scroll_->setFocusPolicy(Qt::NoFocus);
            scroll_->setWidgetResizable(false);
            scroll_->setWidget(p->client);
            scroll_->show();
        } else if (!across && !down && scroll_) {
            QWidget* taken = scroll_->takeWidget();
            if (taken) {
                taken->setParent(this);
                taken->show();
            }
            scroll_->deleteLater();
            scroll_ = nullptr;
        }
        if (!scroll_) return client;
        const int width = std::min(client.width(), room.width() - (down ? bar : 0)) + (down ? bar : 0);
        const int height = std::min(client.height(), room.height() - (across ? bar : 0)) + (across ? bar : 0);
        return QSize(std::max(1, width), std::max(1, height));
    }

    int handle_;
    QScrollArea* scroll_ = nullptr;
    bool placed_ = false; // shown once at the panel's place
};

// The widgets of a panel in its Tab order, those of its tab controls' pages
// and of its child panels (by place, top to bottom) included.
void FocusChain(int handle, std::vector<QWidget*>* out, int depth)
{
    const Panel* p = FindPanel(handle);
    if (!p || depth > 16) return;
    for (int id : p->tabOrder) {
        const Ctrl* c = FindCtrl(handle, id);
        if (!c || !c->widget) continue;
        if (c->kind != CTRL_TAB) {
            out->push_back(c->widget);
            continue;
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(c->widget.data())) out->push_back(tabs->tabBar());
        for (int page : c->tab.pages) FocusChain(page, out, depth + 1);
    }
    std::vector<const Panel*> children;
    for (const auto& [h, q] : RT().panels)
        if (q.parent == handle && q.frame) children.push_back(&q);
    std::stable_sort(children.begin(), children.end(), [](const Panel* a, const Panel* b) {
        return a->top != b->top ? a->top < b->top : a->left < b->left;
    });
    for (const Panel* q : children) FocusChain(q->handle, out, depth + 1);
}

// Frame and title bar of a child panel, drawn around its client area: the
// panel's top/left place the client area in the parent, the frame and the
// title bar lie outside it. The title bar shows the title and, when the close
// item is visible, a close box that raises the panel's close event; a
// movable panel is dragged by its title bar.
class ChildFrame : public QWidget {
public:
    ChildFrame(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {}

    static int TitleBar(const Panel& p)
    {
        return LookInt(p.look, ATTR_TITLEBAR_VISIBLE, 1) ? std::max(0, LookInt(p.look, ATTR_TITLEBAR_THICKNESS, 20)) : 0;
    }
    static int FrameWidth(const Panel& p) { return std::max(0, LookInt(p.look, ATTR_FRAME_THICKNESS, 1)); }
    QRect CloseBox() const
    {
        const Panel* p = FindPanel(handle_);
        if (!p || !LookInt(p->look, ATTR_CLOSE_ITEM_VISIBLE, 1)) return {};
        const int tb = TitleBar(*p), fw = FrameWidth(*p);
        if (tb < 8) return {};
        const int s = tb - 6;
        return QRect(width() - fw - s - 3, fw + 3, s, s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Panel* p = FindPanel(handle_);
        if (!p) return;
        QPainter pt(this);
        const int fw = FrameWidth(*p), tb = TitleBar(*p);
        const int frameColor = LookInt(p->look, ATTR_FRAME_COLOR, 0xC0C0C0);
        if (fw > 0 && !(frameColor & VAL_TRANSPARENT)) {
            const QColor base = QColor::fromRgb(QRgb(frameColor & 0xFFFFFF));
            const int style = LookInt(p->look, ATTR_FRAME_STYLE, VAL_OUTLINED_FRAME);
            const QColor topLeft = style == VAL_RAISED_FRAME ? base.lighter(140) : style == VAL_SUNKEN_FRAME ? base.darker(160) : base;
            const QColor bottomRight = style == VAL_RAISED_FRAME ? base.darker(160) : style == VAL_SUNKEN_FRAME ? base.lighter(140) : base;
            const int w = width(), h = height();
            pt.fillRect(0, 0, w, fw, topLeft);
            pt.fillRect(0, 0, fw, h, topLeft);
            pt.fillRect(0, h - fw, w, fw, bottomRight);
            pt.fillRect(w - fw, 0, fw, h, bottomRight);
        }
        if (tb > 0) {
            const QRect bar(fw, fw, width() - 2 * fw, tb);
            pt.fillRect(bar, QColor(0x3A, 0x5A, 0x8C));
            QFont f = font();
            f.setBold(true);
            f.setPixelSize(std::max(8, std::min(13, tb - 6)));
            pt.setFont(f);
            pt.setPen(Qt::white);
            const QRect box = CloseBox();
            pt.drawText(bar.adjusted(4, 0, box.isNull() ? -4 : -box.width() - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QStr(p->title));
            if (!box.isNull()) {
                pt.fillRect(box, QColor(0xD4, 0xD0, 0xC8));
                pt.setPen(QPen(Qt::black, 1.5));
                pt.drawLine(box.topLeft() + QPoint(3, 3), box.bottomRight() - QPoint(3, 3));
                pt.drawLine(box.topRight() + QPoint(-3, 3), box.bottomLeft() + QPoint(3, -3));
            }
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const Panel* p = FindPanel(handle_);
        if (!p || e->button() != Qt::LeftButton) return;
        const QPoint at = e->position().toPoint();
        if (CloseBox().contains(at)) {
            RaisePanelEvent(handle_, EVENT_CLOSE, 0, 0);
            return;
        }
        const int fw = FrameWidth(*p), tb = TitleBar(*p);
        if (tb > 0 && at.y() >= fw && at.y() < fw + tb && LookInt(p->look, ATTR_MOVABLE, 1)) {
            dragging_ = true;
            grab_ = at;
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        Panel* p = FindPanel(handle_);
        if (!dragging_ || !p) return;
        const QPoint d = e->position().toPoint() - grab_;
        p->top += d.y();
        p->left += d.x();
        ApplyPanelGeometry(*p);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (!dragging_) return;
        dragging_ = false;
        RaisePanelEvent(handle_, EVENT_PANEL_MOVE, 0, 0);
    }

private:
    int handle_;
    bool dragging_ = false;
    QPoint grab_;
};

const int kPanelLookAttrs[] = {
    ATTR_BACKCOLOR, ATTR_SCROLL_BAR_COLOR, ATTR_FRAME_COLOR, ATTR_TITLEBAR_VISIBLE,
    ATTR_TITLEBAR_THICKNESS, ATTR_FRAME_THICKNESS, ATTR_FRAME_STYLE, ATTR_SIZABLE,
    ATTR_CAN_MINIMIZE, ATTR_CAN_MAXIMIZE, ATTR_CLOSE_ITEM_VISIBLE, ATTR_MOVABLE,
    ATTR_SCROLL_BARS, ATTR_FLOATING, ATTR_CANCEL_CTRL, ATTR_DEFAULT_CTRL,
};

bool IsPanelLookAttr(int attr)
{
    for (int a : kPanelLookAttrs)
        if (a == attr) return true;
    return false;
}

int PanelLookDefault(int attr)
{
    switch (attr) {
    case ATTR_BACKCOLOR: return 0xE0E0E0;
    case ATTR_SCROLL_BAR_COLOR: return 0xC0C0C0;
    case ATTR_FRAME_COLOR: return 0xC0C0C0;
    case ATTR_TITLEBAR_VISIBLE: case ATTR_SIZABLE: case ATTR_CAN_MINIMIZE:
    case ATTR_CAN_MAXIMIZE: case ATTR_CLOSE_ITEM_VISIBLE: case ATTR_MOVABLE: return 1;
    case ATTR_TITLEBAR_THICKNESS: return 20;
    case ATTR_FRAME_THICKNESS: return 1;
    default: return 0;
    }
}

// Resizing with scale-contents-on-resize scales every control with the panel.
void ScaleControls(Panel& p, double fv, double fh)
{
    for (auto& [id, c] : p.ctrls) {
        c.top = int(std::lround(c.top * fv));
        c.left = int(std::lround(c.left * fh));
        c.height = int(std::lround(c.height * fv));
        c.width = int(std::lround(c.width * fh));
        if (c.labelTop != INT_MIN) c.labelTop = int(std::lround(c.labelTop * fv));
        if (c.labelLeft != INT_MIN) c.labelLeft = int(std::lround(c.labelLeft * fh));
        ApplyGeometry(c);
    }
}

// The place that centres a panel of size on the screen (vertical: its top,
// else its left). A window is centred in the work area, and one larger than
// it starts at its top or left edge, so that its title bar stays on it.
int CentredPlace(bool window, bool vertical, int size)
{
    if (window) {
        const QRect area = ScreenWorkArea();
        return vertical ? area.top() + std::max(0, (area.height() - size) / 2)
                        : area.left() + std::max(0, (area.width() - size) / 2);
    }
    int sw, sh;
    ScreenSize(&sw, &sh);
    return ((vertical ? sh : sw) - size) / 2;
}

int SetPanelGeometry(Panel& p, int attr, int value)
{
    switch (attr) {
    case ATTR_TOP:
        if (value == VAL_AUTO_CENTER) value = CentredPlace(p.window != nullptr, true, p.height);
        p.top = value;
        break;
    case ATTR_LEFT:
        if (value == VAL_AUTO_CENTER) value = CentredPlace(p.window != nullptr, false, p.width);
        p.left = value;
        break;
    case ATTR_HEIGHT:
        if (value < 0) return UI_ERR_BAD_VALUE;
        if (p.scaleOnResize && p.height > 0) ScaleControls(p, double(value) / p.height, 1.0);
        p.height = value;
        break;
    case ATTR_WIDTH:
        if (value < 0) return UI_ERR_BAD_VALUE;
        if (p.scaleOnResize && p.width > 0) ScaleControls(p, 1.0, double(value) / p.width);
        p.width = value;
        break;
    }
    ApplyPanelGeometry(p);
    return 0;
}

} // namespace

void CreatePanelWidgets(Panel& p)
{
    QWidget* parentClient = nullptr;
    if (p.parent) {
        if (Panel* parent = FindPanel(p.parent)) parentClient = parent->client;
    }
    if (!parentClient) {
        auto* w = new PanelWindow(p.handle);
        w->setAttribute(Qt::WA_DontShowOnScreen, QGuiApplication::platformName() == "offscreen");
        p.window = w;
        p.client = new QWidget(w);
    } else {
        p.frame = new ChildFrame(p.handle, parentClient);
        p.frame->hide();
        p.client = new QWidget(p.frame);
    }
    p.client->setAutoFillBackground(true);
    ApplyPanelLook(p);
    ApplyPanelGeometry(p);
}

void ApplyPanelGeometry(Panel& p)
{
    if (p.window) {
        auto* window = static_cast<PanelWindow*>(p.window.data());
        window->Arrange();
        window->Place(p.left, p.top);
    } else if (p.frame && p.client) {
        const int fw = ChildFrame::FrameWidth(p), tb = ChildFrame::TitleBar(p);
        p.frame->setGeometry(p.left - fw, p.top - fw - tb, p.width + 2 * fw, p.height + 2 * fw + tb);
        p.client->setGeometry(fw, fw + tb, p.width, p.height);
        p.frame->update();
    } else if (p.client && p.tabOwnerPanel == 0) {
        p.client->setGeometry(p.left, p.top, p.width, p.height);
    } else if (p.client) {
        p.client->resize(p.width, p.height);
    }
}

namespace {

// The flags as the toolkit keeps them once set: a framed window with a hint
// of its title bar also gets its title and system menu. Setting flags that
// differ from the kept ones re-creates the native window (hidden and shown
// again, its activation and keyboard focus lost), so a change of the title,
// the colours or the dimming compares these.
Qt::WindowFlags AsKept(Qt::WindowFlags f)
{
    const Qt::WindowFlags titleBar = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
    if ((f & titleBar) && !(f & (Qt::CustomizeWindowHint | Qt::FramelessWindowHint)))
        f |= Qt::WindowSystemMenuHint | Qt::WindowTitleHint;
    return f;
}

} // namespace

void ApplyPanelLook(Panel& p)
{
    if (!p.client) return;
    QPalette pal = p.client->palette();
    int bg = LookInt(p.look, ATTR_BACKCOLOR, PanelLookDefault(ATTR_BACKCOLOR));
    pal.setColor(QPalette::Window, QColor::fromRgb(QRgb(bg & 0xFFFFFF)));
    p.client->setPalette(pal);
    FocusQuiet quiet;
    p.client->setEnabled(!p.dimmed);
    if (p.frame) ApplyPanelGeometry(p); // frame and title bar sizes may have changed
    if (p.window && !RT().displayLost) {
        p.window->setWindowTitle(QStr(p.title));
        Qt::WindowFlags f = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (LookInt(p.look, ATTR_CAN_MINIMIZE, 1)) f |= Qt::WindowMinimizeButtonHint;
        if (LookInt(p.look, ATTR_CAN_MAXIMIZE, 1) && LookInt(p.look, ATTR_SIZABLE, 1))
            f |= Qt::WindowMaximizeButtonHint;
        const Qt::WindowFlags kept = p.window->windowFlags();
        if (kept != f && kept != AsKept(f)) {
            const bool shown = p.window->isVisible(), active = p.window->isActiveWindow();
            p.window->setWindowFlags(f);
            if (shown) p.window->show();
            if (active) p.window->activateWindow();
        }
    }
}

QWidget* PanelTopWidget(const Panel& p)
{
    if (p.window) return p.window.data();
    if (p.frame) return p.frame.data();
    return p.client.data();
}

int DiscardPanelTree(int handle)
{
    Runtime& rt = RT();
    Panel* p = FindPanel(handle);
    if (!p) return UI_ERR_BAD_PANEL;
    std::vector<int> children;
    for (auto& [h, q] : rt.panels)
        if (q.parent == handle || q.tabOwnerPanel == handle) children.push_back(h);
    for (int h : children) DiscardPanelTree(h);
    p = FindPanel(handle);
    if (!p) return 0;
    if (p->menuBar) {
        auto it = rt.menuBars.find(p->menuBar);
        if (it != rt.menuBars.end()) it->second.panel = 0;
    }
    // Without a display a window is only forgotten: its native window would
    // be asked of a connection that is gone.
    QWidget* top = rt.displayLost ? nullptr : PanelTopWidget(*p);
    if (top) {
        FocusQuiet quiet;
        top->hide();
        top->deleteLater();
    }
    for (auto it = rt.userEvents.begin(); it != rt.userEvents.end();)
        it = it->panel == handle ? rt.userEvents.erase(it) : it + 1;
    rt.panels.erase(handle);
    return 0;
}

} // namespace cz::ui

using namespace cz::ui;

int NewPanel(int parent, const char* title, int top, int left, int height, int width)
{
    UI_CALL();
    Runtime& rt = RT();
    if (parent != 0 && !FindPanel(parent)) return UI_ERR_BAD_PANEL;
    if (height < 0 || width < 0) return UI_ERR_BAD_VALUE;
    int handle = rt.nextPanel++;
    Panel& p = rt.panels[handle];
    p.handle = handle;
    p.parent = parent;
    p.title = title ? title : "";
    p.height = height;
    p.width = width;
    p.top = top == VAL_AUTO_CENTER ? CentredPlace(parent == 0, true, height) : top;
    p.left = left == VAL_AUTO_CENTER ? CentredPlace(parent == 0, false, width) : left;
    CreatePanelWidgets(p);
    return handle;
}

int DiscardPanel(int panel)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    if (p->tabOwnerPanel) return UI_ERR_GENERAL; // pages go with their tab control
    return DiscardPanelTree(panel);
}

int DisplayPanel(int panel)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    p->visible = true;
    if (RT().displayLost) return 0;
    if (p->window) {
        p->window->show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) p->window->raise();
    } else if (QWidget* w = p->tabOwnerPanel ? nullptr : PanelTopWidget(*p)) {
        p->client->show();
        w->show();
        w->raise();
    }
    return 0;
}

int HidePanel(int panel)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    p->visible = false;
    FocusQuiet quiet;
    if (RT().displayLost) return 0;
    if (QWidget* w = p->tabOwnerPanel ? nullptr : PanelTopWidget(*p)) w->hide();
    return 0;
}

int SetPanelAttribute(int panel, int attr, int value)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    switch (attr) {
    case ATTR_TOP: case ATTR_LEFT: case ATTR_HEIGHT: case ATTR_WIDTH:
        return SetPanelGeometry(*p, attr, value);
    case ATTR_VISIBLE:
        p->visible = value != 0;
        if (QWidget* w = p->tabOwnerPanel ? nullptr : PanelTopWidget(*p)) {
            FocusQuiet quiet;
            if (p->visible) p->client->show();
            w->setVisible(p->visible);
        }
        return 0;
    case ATTR_DIMMED:
        p->dimmed = value != 0;
        ApplyPanelLook(*p);
        return 0;
    case ATTR_SCALE_CONTENTS_ON_RESIZE:
        p->scaleOnResize = value != 0;
        return 0;
    case ATTR_INPUT_IN_CALLBACK:
        p->inputInCallback = value != 0;
        return 0;
    case ATTR_ACTIVE:
        if (value && p->window) p->window->activateWindow();
        return 0;
    default:
        if (!IsPanelLookAttr(attr)) return UI_ERR_BAD_ATTRIBUTE;
        p->look[attr] = AttrValue{false, double(value), {}};
        ApplyPanelLook(*p);
        return 0;
    }
}

int SetPanelAttribute(int panel, int attr, double value)
{
    return SetPanelAttribute(panel, attr, int(value));
}

int SetPanelAttribute(int panel, int attr, const char* value)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    switch (attr) {
    case ATTR_TITLE:
        p->title = value ? value : "";
        ApplyPanelLook(*p);
        return 0;
    case ATTR_CONSTANT_NAME:
        p->constName = value ? value : "";
        return 0;
    default:
        return IsPanelLookAttr(attr) || attr == ATTR_TOP ? UI_ERR_BAD_TYPE : UI_ERR_BAD_ATTRIBUTE;
    }
}

int SetPanelAttribute(int panel, int attr, PanelCallbackPtr callback)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    if (attr != ATTR_CALLBACK_FUNCTION_POINTER) return UI_ERR_BAD_TYPE;
    p->callback = callback;
    return 0;
}

int SetPanelAttribute(int panel, int attr, void* callbackData)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    if (attr != ATTR_CALLBACK_DATA) return UI_ERR_BAD_TYPE;
    p->callbackData = callbackData;
    return 0;
}

int InstallPanelCallback(int panel, PanelCallbackPtr callback, void* callbackData)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    p->callback = callback;
    p->callbackData = callbackData;
    return 0;
}

int GetPanelAttribute(int panel, int attr, int* value)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    if (!value) return UI_ERR_BAD_VALUE;
    switch (attr) {
    case ATTR_TOP: *value = p->top; return 0;
    case ATTR_LEFT: *value = p->left; return 0;
    case ATTR_HEIGHT: *value = p->height; return 0;
    case ATTR_WIDTH: *value = p->width; return 0;
    case ATTR_VISIBLE: *value = p->visible ? 1 : 0; return 0;
    case ATTR_DIMMED: *value = p->dimmed ? 1 : 0; return 0;
    case ATTR_SCALE_CONTENTS_ON_RESIZE: *value = p->scaleOnResize ? 1 : 0; return 0;
    case ATTR_INPUT_IN_CALLBACK: *value = p->inputInCallback ? 1 : 0; return 0;
    case ATTR_PANEL_PARENT: *value = p->tabOwnerPanel ? p->tabOwnerPanel : p->parent; return 0;
    case ATTR_PANEL_MENU_BAR: *value = p->menuBar; return 0;
    case ATTR_ACTIVE: *value = p->window && p->window->isActiveWindow() ? 1 : 0; return 0;
    default:
        if (!IsPanelLookAttr(attr)) return UI_ERR_BAD_ATTRIBUTE;
        *value = LookInt(p->look, attr, PanelLookDefault(attr));
        return 0;
    }
}

int GetPanelAttribute(int panel, int attr, double* value)
{
    if (!value) return UI_ERR_BAD_VALUE;
    int v = 0;
    int s = GetPanelAttribute(panel, attr, &v);
    if (s >= 0) *value = v;
    return s;
}

int GetPanelAttribute(int panel, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    if (attr == ATTR_TITLE) return CopyOut(buffer, bufferSize, p->title);
    if (attr == ATTR_CONSTANT_NAME) return CopyOut(buffer, bufferSize, p->constName);
    return UI_ERR_BAD_ATTRIBUTE;
}

int GetPanelMenuBar(int panel)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    return p->menuBar;
}

int GetActivePanel()
{
    UI_CALL();
    QWidget* w = QApplication::activeWindow();
    for (auto& [h, p] : RT().panels)
        if (w && p.window == w) return h;
    return 0;
}

int SetActivePanel(int panel)
{
    UI_CALL();
    Panel* p = FindPanel(panel);
    if (!p) return UI_ERR_BAD_PANEL;
    if (p->window) {
        p->window->raise();
        p->window->activateWindow();
    }
    return 0;
}
