// Canvas control: drawing operations go into an image back buffer the size
// of the control and are recorded in order.
#include "window/toolkit/UiModel.h"

#include <QPainter>
#include <QWidget>

namespace cz::ui {

namespace {

// Keeps only the low 24 bits, so any flag bits above them are dropped and the colour is opaque.
// For example, 0x12345678 becomes 0x345678.
QColor Rgb(int c) { return QColor::fromRgb(QRgb(c & 0xFFFFFF)); }

// Holds only the panel and control numbers and looks the control up again on each paint, so a
// discarded control just paints nothing. Painting copies the back buffer at (0, 0).
class CanvasWidget : public QWidget {
public:
    CanvasWidget(int panel, int control, QWidget* parent) : QWidget(parent), panel_(panel), control_(control) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        Ctrl* c = FindCtrl(panel_, control_);
        if (!c) return;
        // Resizes the buffer to the control's current size before it is shown.
        EnsureCanvasImage(*c);
        QPainter(this).drawImage(0, 0, c->canvas.image);
    }

private:
    int panel_, control_;
};

// Every drawing call goes through here. FindCtrl sets *st for an unknown panel or control, a
// control of another kind gives UI_ERR_WRONG_KIND, and the back buffer is first brought to the
// control's size.
Ctrl* Canvas(int panel, int control, int* st)
{
    Ctrl* c = FindCtrl(panel, control, st);
    if (c && c->kind != CTRL_CANVAS) {
        *st = UI_ERR_WRONG_KIND;
        return nullptr;
    }
    if (c) EnsureCanvasImage(*c);
    return c;
}

// A negative height or width means the rectangle reaches the canvas's far edge. For example, on a
// 200 x 100 canvas, left 20 and top 10 with both sizes negative give QRect(20, 10, 180, 90).
QRect ToQRect(const Ctrl& c, Rect r)
{
    int h = r.height < 0 ? c.height - r.top : r.height;
    int w = r.width < 0 ? c.width - r.left : r.width;
    return QRect(r.left, r.top, w, h);
}

// Appends the operation with the pen and fill colours in force at that moment, then schedules a
// repaint of the widget.
void Record(Ctrl& c, const char* kind, Rect r, int drawMode, std::vector<Point> points = {})
{
    CanvasOp op;
    op.kind = kind;
    op.rect = r;
    op.points = std::move(points);
    op.penColor = c.canvas.penColor;
    op.fillColor = c.canvas.fillColor;
    op.drawMode = drawMode;
    c.canvas.ops.push_back(std::move(op));
    if (c.widget) c.widget->update();
}

// VAL_DRAW_INTERIOR drops the pen and VAL_DRAW_FRAME drops the brush. Any other mode draws both
// the outline and the fill.
void SetupPainter(QPainter& p, const Ctrl& c, int drawMode)
{
    p.setPen(drawMode == VAL_DRAW_INTERIOR ? QPen(Qt::NoPen) : QPen(Rgb(c.canvas.penColor), c.canvas.penWidth));
    p.setBrush(drawMode == VAL_DRAW_FRAME ? QBrush(Qt::NoBrush) : QBrush(Rgb(c.canvas.fillColor)));
}

} // namespace

QWidget* NewCanvasWidget(int panel, int control, QWidget* parent) { return new CanvasWidget(panel, control, parent); }

// The image is at least 1 x 1, so a control of size zero still has a buffer. At the same size the
// content is kept. After a resize, the new image is filled with the background and the old content
// is copied to its top-left, cut off where the image shrank.
void EnsureCanvasImage(Ctrl& c)
{
    QSize want(std::max(1, c.width), std::max(1, c.height));
    if (c.canvas.image.size() == want) return;
    QImage img(want, QImage::Format_RGB32);
    img.fill(Rgb(LookInt(c.look, ATTR_BACKCOLOR, 0xFFFFFF)));
    if (!c.canvas.image.isNull()) QPainter(&img).drawImage(0, 0, c.canvas.image);
    c.canvas.image = img;
}

} // namespace cz::ui

using namespace cz::ui;

int CanvasClear(int panel, int control, Rect area)
{
    UI_CALL();
    int st;
    Ctrl* c = Canvas(panel, control, &st);
    if (!c) return st;
    QPainter p(&c->canvas.image);
    int bg = LookInt(c->look, ATTR_BACKCOLOR, 0xFFFFFF);
    p.fillRect(ToQRect(*c, area), QColor::fromRgb(QRgb(bg & 0xFFFFFF)));
    // Only a full clear (origin with both sizes negative) drops the recorded history, so the list
    // then starts with this "clear". Partial clears keep the earlier operations.
    if (area.top == 0 && area.left == 0 && area.height < 0 && area.width < 0) c->canvas.ops.clear();
    Record(*c, "clear", area, 0);
    return 0;
}

int CanvasDrawRect(int panel, int control, Rect rect, int drawMode)
{
    UI_CALL();
    int st;
    Ctrl* c = Canvas(panel, control, &st);
    if (!c) return st;
    QPainter p(&c->canvas.image);
    SetupPainter(p, *c, drawMode);
    QRect r = ToQRect(*c, rect);
    if (drawMode == VAL_DRAW_INTERIOR) p.fillRect(r, Rgb(c->canvas.fillColor));
    else p.drawRect(r.adjusted(0, 0, -1, -1));
    Record(*c, "rect", rect, drawMode);
    return 0;
}

int CanvasDrawPoly(int panel, int control, int count, const Point* points, int wrap, int drawMode)
{
    UI_CALL();
    int st;
    Ctrl* c = Canvas(panel, control, &st);
    if (!c) return st;
    // A count of 0 is accepted with null points: an empty polygon is drawn, and the record has no
    // points.
    if (count < 0 || (count > 0 && !points)) return UI_ERR_BAD_VALUE;
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
    QPainter p(&c->canvas.image);
    SetupPainter(p, *c, drawMode);
    // Only a frame-only, unwrapped shape stays open as a polyline; any fill closes the polygon.
    if (wrap || drawMode != VAL_DRAW_FRAME) p.drawPolygon(poly);
    else p.drawPolyline(poly);
    // The rectangle is recorded as zeros; the points carry the geometry.
    Record(*c, "poly", Rect{0, 0, 0, 0}, drawMode, std::vector<Point>(points, points + count));
    return 0;
}

int CanvasDrawLine(int panel, int control, Point from, Point to)
{
    UI_CALL();
    int st;
    Ctrl* c = Canvas(panel, control, &st);
    if (!c) return st;
    QPainter p(&c->canvas.image);
    p.setPen(QPen(Rgb(c->canvas.penColor), c->canvas.penWidth));
    p.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
    Record(*c, "line", Rect{0, 0, 0, 0}, VAL_DRAW_FRAME, {from, to});
    return 0;
}

int CanvasDrawText(int panel, int control, const char* text, const char* font, Rect bounds, int justify)
{
    UI_CALL();
    int st;
    Ctrl* c = Canvas(panel, control, &st);
    if (!c) return st;
    if (!text) return UI_ERR_BAD_VALUE;
    QPainter p(&c->canvas.image);
    // A null font name is passed as an empty name. The text is centred vertically in the bounds,
    // and any justify other than right or centre aligns it left.
    QFont f = RuntimeFont(font ? font : "", 13);
    p.setFont(f);
    p.setPen(Rgb(c->canvas.penColor));
    int align = justify == VAL_RIGHT_JUSTIFIED ? Qt::AlignRight : justify == VAL_CENTER_JUSTIFIED ? Qt::AlignHCenter : Qt::AlignLeft;
    p.drawText(ToQRect(*c, bounds), align | Qt::AlignVCenter, QStr(text));
    Record(*c, "text", bounds, 0);
    return 0;
}

int CanvasDrawBitmap(int panel, int control, int bitmap, Rect source, Rect dest)
{
    UI_CALL();
    int st;
    Ctrl* c = Canvas(panel, control, &st);
    if (!c) return st;
    auto it = RT().bitmaps.find(bitmap);
    if (it == RT().bitmaps.end()) return UI_ERR_BAD_BITMAP;
    const QImage& img = it->second;
    // A negative source size takes the whole bitmap, and a negative destination size takes the
    // source's size, so nothing is scaled. For example, a 64 x 32 bitmap at left 5, top 5 covers
    // (5, 5) to (68, 36). Given sizes scale the source into dest.
    QRect src = source.height < 0 || source.width < 0 ? img.rect() : QRect(source.left, source.top, source.width, source.height);
    QRect dst = dest.height < 0 || dest.width < 0 ? QRect(dest.left, dest.top, src.width(), src.height())
                                                   : QRect(dest.left, dest.top, dest.width, dest.height);
    QPainter(&c->canvas.image).drawImage(dst, img, src);
    // The destination is recorded as the caller gave it, not the rectangle worked out above.
    Record(*c, "bitmap", dest, 0);
    return 0;
}
