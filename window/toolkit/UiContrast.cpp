// Colours that read on the desktop's palette. The panels give their texts,
// faces and marks fixed colours, designed on a light grey; where such a
// colour meets one the palette gives (a tab's face, a check box's box, a
// tree's background, a dimmed field), a dark desktop theme would put dark
// on dark. The run-time then keeps the panel's colour where it reads and
// otherwise draws with a colour chosen against the face actually drawn:
// text at 4.5:1 at least, marks at 3:1 (the contrast ratio of WCAG 2.1,
// from the sRGB relative luminance). A change of the application palette
// (the desktop switching its theme) draws every control again.
#include "window/toolkit/UiModel.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cmath>

namespace cz::ui {

namespace {

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The smallest contrast of ink against any of the faces.
double WorstContrast(const QColor& ink, std::initializer_list<QColor> faces)
{
    double worst = 21.0;
    for (const QColor& face : faces) worst = std::min(worst, ContrastRatio(ink, face));
    return worst;
}

// colour moved step by step towards black or white, whichever stands
// further from face, until it reaches minimum against it (at the end,
// black or white itself).
QColor MovedAway(const QColor& colour, const QColor& face, double minimum)
{
    const QColor target = ContrastRatio(Qt::black, face) >= ContrastRatio(Qt::white, face) ? QColor(Qt::black)
                                                                                          : QColor(Qt::white);
    constexpr int kSteps = 20;
    for (int k = 0; k <= kSteps; ++k) {
        const auto mix = [k](int from, int to) { return from + (to - from) * k / kSteps; };
        const QColor c(mix(colour.red(), target.red()), mix(colour.green(), target.green()),
                       mix(colour.blue(), target.blue()));
        if (ContrastRatio(c, face) >= minimum) return c;
    }
    return target;
}

// Every control drawn again when the application's palette changes: the
// style sheets and the colours chosen against the palette are made anew.
class PaletteWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && object == QApplication::instance()) RelookAll();
        return false;
    }
};

} // namespace

double RelativeLuminance(const QColor& c)
{
    return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableInk(const QColor& wanted, std::initializer_list<QColor> faces, double minimum)
{
    if (WorstContrast(wanted, faces) >= minimum) return wanted;
    // The desktop's own text colours first, then black and white.
    const QPalette p = QApplication::palette();
    const QColor candidates[] = {p.color(QPalette::Text), p.color(QPalette::WindowText), p.color(QPalette::ButtonText),
                                 QColor(Qt::black), QColor(Qt::white)};
    QColor best = wanted;
    double bestContrast = WorstContrast(wanted, faces);
    for (const QColor& c : candidates) {
        const double contrast = WorstContrast(c, faces);
        if (contrast >= minimum) return c;
        if (contrast > bestContrast) {
            best = c;
            bestContrast = contrast;
        }
    }
    return best;
}

QColor DimmedInk(const QColor& face, QPalette::ColorRole role)
{
    // Fainter than text that takes input, and still read.
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, role);
    return MovedAway(disabled, face, kDimmedContrast);
}

QColor VisibleMark(const QColor& mark, const QColor& face)
{
    return MovedAway(mark, face, kMarkContrast);
}

QColor RgbColor(int rgb) { return QColor::fromRgb(QRgb(rgb & 0xFFFFFF)); }

void RelookAll()
{
    for (auto& [handle, p] : RT().panels) {
        ApplyPanelLook(p);
        for (auto& [id, c] : p.ctrls) {
            ApplyLook(c);
            if (c.kind == CTRL_TAB) RefreshTabWidget(p, c);
            if (c.kind == CTRL_TREE || c.kind == CTRL_TABLE) MarkDirty(c);
        }
    }
}

void WatchPalette()
{
    static QPointer<PaletteWatch> watch;
    if (watch || !QApplication::instance()) return;
    watch = new PaletteWatch(QApplication::instance());
    QApplication::instance()->installEventFilter(watch);
}

} // namespace cz::ui
