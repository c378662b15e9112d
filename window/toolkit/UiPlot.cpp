// Graph functions: plotting into the display list, deleting plots, axes,
// cursors and graph attributes. Plotting with refresh held (ATTR_REFRESH_GRAPH
// 0) only records; setting refresh back to 1 redraws once.
#include "window/toolkit/UiModel.h"

#include <QWidget>

#include <algorithm>

namespace cz::ui {

namespace {

// Implements the graph and canvas control API on top of the shared control model. Each public
// entry point runs UI_CALL and resolves its control through Graph, which turns a non-graph control
// into UI_ERR_WRONG_KIND and otherwise passes FindCtrl's result and status through. It then edits
// the control's GraphData: the plot list, the four axes, or the cursor vector. Most edits end with
// UpdateGraphWidget, while DeleteGraphPlot and RefreshGraph can instead call QWidget repaint or
// update. Plots get increasing handles from nextPlot, cursors are addressed by 1-based numbers,
// and reported axis ranges always come from AxisRange rather than the stored min and max.
Ctrl* Graph(int panel, int control, int* st)
{
    Ctrl* c = FindCtrl(panel, control, st);
    if (c && c->kind != CTRL_GRAPH) {
        *st = UI_ERR_WRONG_KIND;
        return nullptr;
    }
    return c;
}

// Takes the handle with a post-increment, so handles only grow, and DeleteGraphPlot never rewinds
// nextPlot. The plot is bound to whichever axes are active now, so changing the active axes later
// does not move existing plots.
int AddPlot(Ctrl& c, Plot p)
{
    p.handle = c.graph.nextPlot++;
    p.xAxis = c.graph.activeXAxis;
    p.yAxis = c.graph.activeYAxis;
    c.graph.plots.push_back(std::move(p));
    UpdateGraphWidget(c);
    // The handle is read back from the stored element because p has already been moved from.
    return c.graph.plots.back().handle;
}

// Axis numbers index GraphData::axes, so anything outside 0 to 3 is rejected before any indexing.
bool ValidAxis(int axis) { return axis >= 0 && axis < 4; }

} // namespace

// Canvas controls accept only the three pen attributes. For graphs, cases that break share the
// UpdateGraphWidget at the end, and cases that return early skip it or have done their own redraw.
int SetGraphAttr(Ctrl& c, int attr, const AttrValue& v)
{
    GraphData& g = c.graph;
    // Numeric values are truncated toward zero, so 2.7 becomes 2. The name attributes read v.text
    // instead.
    const int iv = int(v.num);
    if (c.kind == CTRL_CANVAS) {
        switch (attr) {
        case ATTR_PEN_COLOR: c.canvas.penColor = iv; return 0;
        case ATTR_PEN_FILL_COLOR: c.canvas.fillColor = iv; return 0;
        // Pen widths below 1 are stored as 1, so 0 or -3 both give a width of 1.
        case ATTR_PEN_WIDTH: c.canvas.penWidth = std::max(1, iv); return 0;
        default: return UI_ERR_BAD_ATTRIBUTE;
        }
    }
    switch (attr) {
    case ATTR_REFRESH_GRAPH:
        g.refresh = iv != 0;
        UpdateGraphWidget(c);
        return 0;
    case ATTR_NUM_CURSORS:
        // Accepts 0 to 10 cursors. Shrinking drops the cursors at the end, and growing adds
        // default-constructed ones.
        if (iv < 0 || iv > 10) return UI_ERR_BAD_VALUE;
        g.cursors.resize(size_t(iv));
        // Keeps the active cursor a valid 1-based number. For example, with cursor 7 active and iv
        // 3, it becomes 3. With iv 0 it becomes 1 even though no cursor exists, and
        // GetActiveGraphCursor then reports UI_ERR_NO_CURSOR.
        g.activeCursor = std::clamp(g.activeCursor, 1, std::max(1, iv));
        UpdateGraphWidget(c);
        return 0;
    // Only the two X values are accepted. The change affects new plots and SetAxisRange and
    // returns without calling UpdateGraphWidget.
    case ATTR_ACTIVE_XAXIS:
        if (iv != VAL_BOTTOM_XAXIS && iv != VAL_TOP_XAXIS) return UI_ERR_BAD_VALUE;
        g.activeXAxis = iv;
        return 0;
    case ATTR_ACTIVE_YAXIS:
        if (iv != VAL_LEFT_YAXIS && iv != VAL_RIGHT_YAXIS) return UI_ERR_BAD_VALUE;
        g.activeYAxis = iv;
        return 0;
    // These X and Y attributes always address the bottom X and left Y axes, not the active ones.
    case ATTR_XNAME: g.axes[VAL_BOTTOM_XAXIS].name = v.text; break;
    case ATTR_YNAME: g.axes[VAL_LEFT_YAXIS].name = v.text; break;
    case ATTR_XDIVISIONS: g.axes[VAL_BOTTOM_XAXIS].divisions = iv; break;
    case ATTR_YDIVISIONS: g.axes[VAL_LEFT_YAXIS].divisions = iv; break;
    case ATTR_XLABEL_VISIBLE: g.axes[VAL_BOTTOM_XAXIS].labelsVisible = iv != 0; break;
    case ATTR_YLABEL_VISIBLE: g.axes[VAL_LEFT_YAXIS].labelsVisible = iv != 0; break;
    case ATTR_XSCALING: g.axes[VAL_BOTTOM_XAXIS].scaling = iv; break;
    case ATTR_YSCALING: g.axes[VAL_LEFT_YAXIS].scaling = iv; break;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
    UpdateGraphWidget(c);
    return 0;
}

int GetGraphAttr(Ctrl& c, int attr, AttrValue* v)
{
    const GraphData& g = c.graph;
    // Both helpers return 0, so each case can store its value and return in one expression.
    auto num = [&](double d) { v->num = d; return 0; };
    auto txt = [&](const std::string& s) { v->isText = true; v->text = s; return 0; };
    if (c.kind == CTRL_CANVAS) {
        switch (attr) {
        case ATTR_PEN_COLOR: return num(c.canvas.penColor);
        case ATTR_PEN_FILL_COLOR: return num(c.canvas.fillColor);
        case ATTR_PEN_WIDTH: return num(c.canvas.penWidth);
        default: return UI_ERR_BAD_ATTRIBUTE;
        }
    }
    switch (attr) {
    case ATTR_REFRESH_GRAPH: return num(g.refresh);
    case ATTR_NUM_CURSORS: return num(double(g.cursors.size()));
    case ATTR_ACTIVE_XAXIS: return num(g.activeXAxis);
    case ATTR_ACTIVE_YAXIS: return num(g.activeYAxis);
    case ATTR_XNAME: return txt(g.axes[VAL_BOTTOM_XAXIS].name);
    case ATTR_YNAME: return txt(g.axes[VAL_LEFT_YAXIS].name);
    case ATTR_XDIVISIONS: return num(g.axes[VAL_BOTTOM_XAXIS].divisions);
    case ATTR_YDIVISIONS: return num(g.axes[VAL_LEFT_YAXIS].divisions);
    case ATTR_XLABEL_VISIBLE: return num(g.axes[VAL_BOTTOM_XAXIS].labelsVisible);
    case ATTR_YLABEL_VISIBLE: return num(g.axes[VAL_LEFT_YAXIS].labelsVisible);
    case ATTR_XSCALING: return num(g.axes[VAL_BOTTOM_XAXIS].scaling);
    case ATTR_YSCALING: return num(g.axes[VAL_LEFT_YAXIS].scaling);
    // X ids read the bottom axis and Y ids the left one. For example, ATTR_YAXIS_MAX computes the
    // left Y range and returns hi.
    case ATTR_XAXIS_MIN: case ATTR_XAXIS_MAX: case ATTR_YAXIS_MIN: case ATTR_YAXIS_MAX: {
        // the range shown, also under autoscaling
        double lo, hi;
        AxisRange(g, attr == ATTR_XAXIS_MIN || attr == ATTR_XAXIS_MAX ? VAL_BOTTOM_XAXIS : VAL_LEFT_YAXIS, &lo, &hi);
        return num(attr == ATTR_XAXIS_MIN || attr == ATTR_YAXIS_MIN ? lo : hi);
    }
    case ATTR_NUM_PLOTS: return num(double(g.plots.size()));
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}

} // namespace cz::ui

using namespace cz::ui;

// Shape plots keep their corner or end points in x1..y2. The return value is either the new plot
// handle or the status from Graph.
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    Plot p;
    p.kind = PLOT_LINE;
    p.x1 = x1; p.y1 = y1; p.x2 = x2; p.y2 = y2;
    p.color = color;
    return AddPlot(*c, std::move(p));
}

int PlotPoint(int panel, int control, double x, double y, int pointStyle, int color)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    Plot p;
    p.kind = PLOT_POINT;
    p.x1 = x; p.y1 = y;
    p.pointStyle = pointStyle;
    p.color = color;
    return AddPlot(*c, std::move(p));
}

int PlotOval(int panel, int control, double x1, double y1, double x2, double y2, int color, int fillColor)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    Plot p;
    p.kind = PLOT_OVAL;
    p.x1 = x1; p.y1 = y1; p.x2 = x2; p.y2 = y2;
    p.color = color;
    p.fillColor = fillColor;
    return AddPlot(*c, std::move(p));
}

int PlotRectangle(int panel, int control, double x1, double y1, double x2, double y2, int color, int fillColor)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    Plot p;
    p.kind = PLOT_RECT;
    p.x1 = x1; p.y1 = y1; p.x2 = x2; p.y2 = y2;
    p.color = color;
    p.fillColor = fillColor;
    return AddPlot(*c, std::move(p));
}

int PlotText(int panel, int control, double x, double y, const char* text, const char* font, int color, int bgColor)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    // A null text is refused, while a null font is stored as an empty string.
    if (!text) return UI_ERR_BAD_VALUE;
    Plot p;
    p.kind = PLOT_TEXT;
    p.x1 = x; p.y1 = y;
    p.text = text;
    p.font = font ? font : "";
    p.color = color;
    // The background colour is stored in fillColor, the same field the shape plots use for their
    // fill.
    p.fillColor = bgColor;
    return AddPlot(*c, std::move(p));
}

// Copies count values from each array. A count of 0 is accepted even with null pointers, because
// assign then gets an empty range.
int PlotXY(int panel, int control, const double* x, const double* y, int count, int plotStyle,
           int pointStyle, int lineStyle, int color)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (count < 0 || (count > 0 && (!x || !y))) return UI_ERR_BAD_VALUE;
    Plot p;
    p.kind = PLOT_XY;
    p.xs.assign(x, x + count);
    p.ys.assign(y, y + count);
    p.plotStyle = plotStyle;
    p.pointStyle = pointStyle;
    p.lineStyle = lineStyle;
    p.color = color;
    return AddPlot(*c, std::move(p));
}

// Generates evenly spaced x values as x0 + i * dx, so x0 1, dx 0.5 and count 3 give 1, 1.5 and 2.
// The plot is stored as a PLOT_XY, just like PlotXY's.
int PlotY(int panel, int control, const double* y, int count, double x0, double dx, int plotStyle,
          int pointStyle, int lineStyle, int color)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (count < 0 || (count > 0 && !y)) return UI_ERR_BAD_VALUE;
    Plot p;
    p.kind = PLOT_XY;
    p.xs.resize(size_t(count));
    for (int i = 0; i < count; ++i) p.xs[size_t(i)] = x0 + i * dx;
    p.ys.assign(y, y + count);
    p.plotStyle = plotStyle;
    p.pointStyle = pointStyle;
    p.lineStyle = lineStyle;
    p.color = color;
    return AddPlot(*c, std::move(p));
}

// VAL_ALL_PLOTS empties the list, and any other value removes the first plot with that handle.
int DeleteGraphPlot(int panel, int control, int plot, int refresh)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    auto& plots = c->graph.plots;
    if (plot == VAL_ALL_PLOTS) {
        plots.clear();
    } else {
        auto it = std::find_if(plots.begin(), plots.end(), [plot](const Plot& p) { return p.handle == plot; });
        if (it == plots.end()) return UI_ERR_BAD_PLOT;
        plots.erase(it);
    }
    // VAL_IMMEDIATE_DRAW repaints synchronously only when a widget exists. Without one it falls to
    // the next branch and calls UpdateGraphWidget. VAL_NO_DRAW changes the list but draws nothing.
    if (refresh == VAL_IMMEDIATE_DRAW && c->widget) c->widget->repaint();
    else if (refresh != VAL_NO_DRAW) UpdateGraphWidget(*c);
    return 0;
}

// Finds the plot by a linear scan of handles. An unknown attribute returns UI_ERR_BAD_ATTRIBUTE
// with nothing changed, and an unknown handle returns UI_ERR_BAD_PLOT.
int SetPlotAttribute(int panel, int control, int plot, int attr, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    for (Plot& p : c->graph.plots) {
        if (p.handle != plot) continue;
        switch (attr) {
        case ATTR_TRACE_COLOR: p.color = value; break;
        case ATTR_PLOT_STYLE: p.plotStyle = value; break;
        case ATTR_TRACE_POINT_STYLE: p.pointStyle = value; break;
        case ATTR_LINE_STYLE: p.lineStyle = value; break;
        // Thickness is held at 1 or more.
        case ATTR_PLOT_THICKNESS: p.thickness = std::max(1, value); break;
        // Any value other than VAL_RIGHT_YAXIS selects the left axis, so 99 maps to
        // VAL_LEFT_YAXIS. The X case works the same way with VAL_TOP_XAXIS.
        case ATTR_PLOT_YAXIS: p.yAxis = value == VAL_RIGHT_YAXIS ? VAL_RIGHT_YAXIS : VAL_LEFT_YAXIS; break;
        case ATTR_PLOT_XAXIS: p.xAxis = value == VAL_TOP_XAXIS ? VAL_TOP_XAXIS : VAL_BOTTOM_XAXIS; break;
        default: return UI_ERR_BAD_ATTRIBUTE;
        }
        UpdateGraphWidget(*c);
        return 0;
    }
    return UI_ERR_BAD_PLOT;
}

int GetPlotAttribute(int panel, int control, int plot, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    // The null output is checked before the search, so it wins over UI_ERR_BAD_PLOT.
    if (!value) return UI_ERR_BAD_VALUE;
    for (const Plot& p : c->graph.plots) {
        if (p.handle != plot) continue;
        switch (attr) {
        case ATTR_TRACE_COLOR: *value = p.color; return 0;
        case ATTR_PLOT_STYLE: *value = p.plotStyle; return 0;
        case ATTR_TRACE_POINT_STYLE: *value = p.pointStyle; return 0;
        case ATTR_LINE_STYLE: *value = p.lineStyle; return 0;
        case ATTR_PLOT_THICKNESS: *value = p.thickness; return 0;
        case ATTR_PLOT_YAXIS: *value = p.yAxis; return 0;
        case ATTR_PLOT_XAXIS: *value = p.xAxis; return 0;
        default: return UI_ERR_BAD_ATTRIBUTE;
        }
    }
    return UI_ERR_BAD_PLOT;
}

// VAL_MANUAL stores the given bounds. VAL_LOCK freezes the range currently shown and is then
// stored as VAL_MANUAL. VAL_AUTOSCALE keeps the old min and max, which VAL_MANUAL can bring back
// later.
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (!ValidAxis(axis)) return UI_ERR_BAD_VALUE;
    Axis& a = c->graph.axes[axis];
    if (mode == VAL_MANUAL) {
        // Written as a negated comparison so that equal bounds (5, 5) and NaN bounds are both
        // rejected.
        if (!(min < max)) return UI_ERR_BAD_VALUE;
        a.min = min;
        a.max = max;
    } else if (mode == VAL_LOCK) {
        // Keeps the range shown now, an autoscaled one included.
        AxisRange(c->graph, axis, &a.min, &a.max);
    } else if (mode != VAL_AUTOSCALE) {
        return UI_ERR_BAD_VALUE;
    }
    a.mode = mode == VAL_LOCK ? VAL_MANUAL : mode;
    UpdateGraphWidget(*c);
    return 0;
}

// Reports the range AxisRange computes rather than the stored bounds, so an autoscaled axis
// returns its shown limits. Null outputs are skipped.
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (!ValidAxis(axis)) return UI_ERR_BAD_VALUE;
    const Axis& a = c->graph.axes[axis];
    if (mode) *mode = a.mode;
    double lo, hi;
    AxisRange(c->graph, axis, &lo, &hi);
    if (min) *min = lo;
    if (max) *max = hi;
    return 0;
}

// Acts on the active X and Y axes. Both axes are validated before either is changed, so one bad
// argument leaves both untouched.
int SetAxisRange(int panel, int control, int xMode, double xMin, double xMax, int yMode, double yMin, double yMax)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if ((xMode == VAL_MANUAL && !(xMin < xMax)) || (yMode == VAL_MANUAL && !(yMin < yMax))) return UI_ERR_BAD_VALUE;
    auto valid = [](int mode) { return mode == VAL_MANUAL || mode == VAL_AUTOSCALE || mode == VAL_LOCK; };
    if (!valid(xMode) || !valid(yMode)) return UI_ERR_BAD_VALUE;
    auto apply = [](Axis& a, int mode, double lo, double hi) {
        // Here VAL_LOCK leaves the axis entirely as it is, mode and bounds alike.
        // SetAxisScalingMode instead copies the shown range for this mode.
        if (mode == VAL_LOCK) return;
        a.mode = mode;
        if (mode == VAL_MANUAL) { a.min = lo; a.max = hi; }
    };
    apply(c->graph.axes[c->graph.activeXAxis], xMode, xMin, xMax);
    apply(c->graph.axes[c->graph.activeYAxis], yMode, yMin, yMax);
    UpdateGraphWidget(*c);
    return 0;
}

// Reads the active axes. Modes come from the stored state, and limits come from AxisRange, as in
// GetAxisScalingMode.
int GetAxisRange(int panel, int control, int* xMode, double* xMin, double* xMax, int* yMode, double* yMin, double* yMax)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    const GraphData& g = c->graph;
    double x0, x1, y0, y1;
    AxisRange(g, g.activeXAxis, &x0, &x1);
    AxisRange(g, g.activeYAxis, &y0, &y1);
    if (xMode) *xMode = g.axes[g.activeXAxis].mode;
    if (xMin) *xMin = x0;
    if (xMax) *xMax = x1;
    if (yMode) *yMode = g.axes[g.activeYAxis].mode;
    if (yMin) *yMin = y0;
    if (yMax) *yMax = y1;
    return 0;
}

// The X and Y versions of each attribute id are interchangeable here, since both apply to the axis
// given.
int SetAxisAttribute(int panel, int control, int axis, int attr, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (!ValidAxis(axis)) return UI_ERR_BAD_VALUE;
    Axis& a = c->graph.axes[axis];
    switch (attr) {
    case ATTR_XDIVISIONS: case ATTR_YDIVISIONS: a.divisions = value; break;
    case ATTR_XLABEL_VISIBLE: case ATTR_YLABEL_VISIBLE: a.labelsVisible = value != 0; break;
    case ATTR_XSCALING: case ATTR_YSCALING: a.scaling = value; break;
    case ATTR_GRID_VISIBLE: a.gridVisible = value != 0; break;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
    UpdateGraphWidget(*c);
    return 0;
}

// Non-finite values are rejected for both attributes, and a gain of exactly zero is rejected too.
int SetAxisAttribute(int panel, int control, int axis, int attr, double value)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (!ValidAxis(axis) || !std::isfinite(value)) return UI_ERR_BAD_VALUE;
    Axis& a = c->graph.axes[axis];
    switch (attr) {
    case ATTR_AXIS_LABEL_GAIN:
        if (value == 0.0) return UI_ERR_BAD_VALUE;
        a.labelGain = value;
        break;
    case ATTR_AXIS_LABEL_OFFSET: a.labelOffset = value; break;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
    UpdateGraphWidget(*c);
    return 0;
}

// Any of the three name ids sets the same name field of the given axis.
int SetAxisAttribute(int panel, int control, int axis, int attr, const char* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (!ValidAxis(axis) || !value) return UI_ERR_BAD_VALUE;
    if (attr != ATTR_XNAME && attr != ATTR_YNAME && attr != ATTR_LABEL_TEXT) return UI_ERR_BAD_ATTRIBUTE;
    c->graph.axes[axis].name = value;
    UpdateGraphWidget(*c);
    return 0;
}

int GetAxisAttribute(int panel, int control, int axis, int attr, int* value)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (!ValidAxis(axis) || !value) return UI_ERR_BAD_VALUE;
    const Axis& a = c->graph.axes[axis];
    switch (attr) {
    case ATTR_XDIVISIONS: case ATTR_YDIVISIONS: *value = a.divisions; return 0;
    // Booleans come back as 0 or 1.
    case ATTR_XLABEL_VISIBLE: case ATTR_YLABEL_VISIBLE: *value = a.labelsVisible; return 0;
    case ATTR_XSCALING: case ATTR_YSCALING: *value = a.scaling; return 0;
    case ATTR_GRID_VISIBLE: *value = a.gridVisible; return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}

int GetAxisAttribute(int panel, int control, int axis, int attr, char* buffer, int bufferSize)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (!ValidAxis(axis)) return UI_ERR_BAD_VALUE;
    if (attr != ATTR_XNAME && attr != ATTR_YNAME && attr != ATTR_LABEL_TEXT) return UI_ERR_BAD_ATTRIBUTE;
    // The axis name is copied into the caller's buffer, and CopyOut's status is returned as is.
    return CopyOut(buffer, bufferSize, c->graph.axes[axis].name);
}

namespace {
// Cursor numbers are 1-based, so cursor 1 is cursors[0]. *out is written only on success, and
// callers use it only after checking the returned pointer.
GraphCursor* Cursor(int panel, int control, int cursor, int* st, Ctrl** out = nullptr)
{
    Ctrl* c = Graph(panel, control, st);
    if (!c) return nullptr;
    if (cursor < 1 || cursor > int(c->graph.cursors.size())) {
        *st = UI_ERR_NO_CURSOR;
        return nullptr;
    }
    if (out) *out = c;
    return &c->graph.cursors[size_t(cursor - 1)];
}
} // namespace

// Stores the value unchecked, except that enabled is reduced to a boolean.
int SetCursorAttribute(int panel, int control, int cursor, int attr, int value)
{
    UI_CALL();
    int st;
    Ctrl* c = nullptr;
    GraphCursor* k = Cursor(panel, control, cursor, &st, &c);
    if (!k) return st;
    switch (attr) {
    case ATTR_CURSOR_MODE: k->mode = value; break;
    case ATTR_CROSS_HAIR_STYLE: k->style = value; break;
    case ATTR_CURSOR_COLOR: k->color = value; break;
    case ATTR_CURSOR_POINT_STYLE: k->pointStyle = value; break;
    case ATTR_CURSOR_ENABLED: k->enabled = value != 0; break;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
    UpdateGraphWidget(*c);
    return 0;
}

int GetCursorAttribute(int panel, int control, int cursor, int attr, int* value)
{
    UI_CALL();
    int st;
    GraphCursor* k = Cursor(panel, control, cursor, &st);
    if (!k) return st;
    if (!value) return UI_ERR_BAD_VALUE;
    switch (attr) {
    case ATTR_CURSOR_MODE: *value = k->mode; return 0;
    case ATTR_CROSS_HAIR_STYLE: *value = k->style; return 0;
    case ATTR_CURSOR_COLOR: *value = k->color; return 0;
    case ATTR_CURSOR_POINT_STYLE: *value = k->pointStyle; return 0;
    case ATTR_CURSOR_ENABLED: *value = k->enabled; return 0;
    default: return UI_ERR_BAD_ATTRIBUTE;
    }
}

// The position is stored as given, with no clamping to any axis range.
int SetGraphCursor(int panel, int control, int cursor, double x, double y)
{
    UI_CALL();
    int st;
    Ctrl* c = nullptr;
    GraphCursor* k = Cursor(panel, control, cursor, &st, &c);
    if (!k) return st;
    k->x = x;
    k->y = y;
    UpdateGraphWidget(*c);
    return 0;
}

int GetGraphCursor(int panel, int control, int cursor, double* x, double* y)
{
    UI_CALL();
    int st;
    GraphCursor* k = Cursor(panel, control, cursor, &st);
    if (!k) return st;
    if (x) *x = k->x;
    if (y) *y = k->y;
    return 0;
}

// An empty cursor list is an error here, even though activeCursor still holds 1.
int GetActiveGraphCursor(int panel, int control, int* cursor)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (c->graph.cursors.empty()) return UI_ERR_NO_CURSOR;
    if (cursor) *cursor = c->graph.activeCursor;
    return 0;
}

// Accepts only an existing cursor number and does not redraw.
int SetActiveGraphCursor(int panel, int control, int cursor)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (cursor < 1 || cursor > int(c->graph.cursors.size())) return UI_ERR_NO_CURSOR;
    c->graph.activeCursor = cursor;
    return 0;
}

// Calls QWidget::update, which only schedules a repaint, and bypasses UpdateGraphWidget. A control
// without a widget still returns 0.
int RefreshGraph(int panel, int control)
{
    UI_CALL();
    int st;
    Ctrl* c = Graph(panel, control, &st);
    if (!c) return st;
    if (c->widget) c->widget->update();
    return 0;
}
