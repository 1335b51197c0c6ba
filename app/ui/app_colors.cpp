/*
 * Holds the two built-in colour sets and the arithmetic on colours and gradients. Each set is
 * built on first use and shared from then on; lerp() and copyWith() work on copies, so the shared
 * sets stay as they are. A gradient is kept without any size until toGradient() places it in a
 * box.
 */
#include "ui/app_colors.h"

#include <algorithm>
#include <cmath>

namespace solvane::ui {
namespace {

// The value reads 0xAARRGGBB. fromRgba() keeps the alpha byte, which the QColor(QRgb) constructor
// would replace with full opacity: 0x14000000 is black at alpha 20 of 255.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// Counts from the centre in half widths and half heights. In a box from x = 0 to 200, an alignment
// of -1 gives 0, 0 gives 100 and 0.5 gives 150; values beyond 1 land outside the box.
QPointF toBoxPoint(const QPointF &alignment, const QRectF &box)
{
    return {box.center().x() + alignment.x() * box.width() / 2.0,
            box.center().y() + alignment.y() * box.height() / 2.0};
}

AppColors lightColors()
{
    AppColors c;
    c.primaryGradient = GradientSpec::topLeftToBottomRight({argb(0xFFA855F7), argb(0xFF06B6D4)});
    c.accentGradient = GradientSpec::topLeftToBottomRight({argb(0xFFA855F7), argb(0xFFD946EF)});
    c.backgroundGradient =
        GradientSpec::topLeftToBottomRight({argb(0xFFF8F8FC), argb(0xFFF0F0F8), argb(0xFFE8E8F4)});
    c.glassGradient = GradientSpec::topLeftToBottomRight({argb(0xCCFFFFFF), argb(0x99FFFFFF)});
    c.glassFill = argb(0xB3FFFFFF);
    c.glassColors = {argb(0xCCFFFFFF), argb(0x99FFFFFF)};
    c.glassBorder = argb(0x14000000);
    c.glassHighlight = argb(0xD9FFFFFF);
    c.divider = argb(0x1A000000);
    c.neutral = argb(0xFF6B7280);
    c.successBackground = argb(0xFFD1FAE5);
    c.successBorder = argb(0xFF6EE7B7);
    c.successColor = argb(0xFF059669);
    c.warningBackground = argb(0xFFFEF3C7);
    c.warningBorder = argb(0xFFFCD34D);
    c.warningColor = argb(0xFFD97706);
    c.infoBackground = argb(0xFFDBEAFE);
    c.infoBorder = argb(0xFF93C5FD);
    c.infoColor = argb(0xFF2563EB);
    c.brandBackground = argb(0xFFF3E8FF);
    c.brandBorder = argb(0xFFD8B4FE);
    c.brandStrong = argb(0xFF9333EA);
    c.hint = argb(0xFF9CA3AF);
    return c;
}

// Here the status and brand backgrounds and borders share one tone per family, at alpha 0x1A
// (about 10%) and 0x4D (about 30%), so the surface below shows through. In the light set the same
// fields are opaque.
AppColors darkColors()
{
    AppColors c;
    c.primaryGradient = GradientSpec::topLeftToBottomRight({argb(0xFFA855F7), argb(0xFF06B6D4)});
    c.accentGradient = GradientSpec::topLeftToBottomRight({argb(0xFFA855F7), argb(0xFFD946EF)});
    c.backgroundGradient =
        GradientSpec::topLeftToBottomRight({argb(0xFF0A0E1A), argb(0xFF0D1117), argb(0xFF0A0D12)});
    c.glassGradient = GradientSpec::topLeftToBottomRight({argb(0x0DFFFFFF), argb(0x05FFFFFF)});
    c.glassFill = argb(0x1AFFFFFF);
    c.glassColors = {argb(0x1AFFFFFF), argb(0x0DFFFFFF)};
    c.glassBorder = argb(0x26FFFFFF);
    c.glassHighlight = argb(0x1AFFFFFF);
    c.divider = argb(0x26FFFFFF);
    c.neutral = argb(0xFF6B7280);
    c.successBackground = argb(0x1A10B981);
    c.successBorder = argb(0x4D10B981);
    c.successColor = argb(0xFF34D399);
    c.warningBackground = argb(0x1AF59E0B);
    c.warningBorder = argb(0x4DF59E0B);
    c.warningColor = argb(0xFFFBBF24);
    c.infoBackground = argb(0x1A3B82F6);
    c.infoBorder = argb(0x4D3B82F6);
    c.infoColor = argb(0xFF60A5FA);
    c.brandBackground = argb(0x1AA855F7);
    c.brandBorder = argb(0x4DA855F7);
    c.brandStrong = argb(0xFFC084FC);
    c.hint = argb(0xFF6B7280);
    return c;
}

} // namespace

QLinearGradient GradientSpec::toGradient(const QRectF &box) const
{
    QLinearGradient gradient(toBoxPoint(begin, box), toBoxPoint(end, box));
    gradient.setSpread(QGradient::PadSpread);
    const qsizetype count = colors.size();
    for (qsizetype i = 0; i < count; ++i) {
        // A colour without a stop of its own gets its evenly spread place: three colours and no
        // stops give 0, 0.5 and 1. The test for a single colour avoids a division by zero.
        const qreal stop = i < stops.size() ? stops[i] : (count == 1 ? 0.0 : qreal(i) / qreal(count - 1));
        // setColorAt() rejects positions outside 0 to 1, so clamping keeps such a colour in the
        // gradient.
        gradient.setColorAt(std::clamp<qreal>(stop, 0.0, 1.0), colors[i]);
    }
    return gradient;
}

GradientSpec GradientSpec::topLeftToBottomRight(QList<QColor> colors)
{
    // The stops stay empty and the end points keep their defaults, the two opposite corners.
    GradientSpec fill;
    fill.colors = std::move(colors);
    return fill;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // Rounding a NaN to an integer has no defined result, so b is taken, the same side that
    // AppColors::lerp() picks for its gradients.
    if (std::isnan(t))
        return b;
    // t itself is not limited, only the result: from 200 to 250 at t = 2 gives 300, cut to 255.
    // Halves round away from zero, so 10 and 21 at 0.5 give 16.
    auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

const AppColors &AppColors::builtInLight()
{
    // A local static is initialised once, even with several threads, and the returned reference
    // stays valid.
    static const AppColors colors = lightColors();
    return colors;
}

const AppColors &AppColors::builtInDark()
{
    static const AppColors colors = darkColors();
    return colors;
}

AppColors AppColors::lerp(const AppColors *other, double t) const
{
    if (!other)
        return *this;
    const AppColors &o = *other;
    const bool takeOther = std::isnan(t) || t >= 0.5;
    // This copy decides each field that has no blend line below. A new QColor member therefore
    // needs its own line, or it will jump at t = 0.5 while the others fade.
    AppColors r = takeOther ? o : *this; // the gradients and the colour list
    auto blend = [t](const QColor &a, const QColor &b) { return lerpColor(a, b, t); };
    r.glassFill = blend(glassFill, o.glassFill);
    r.glassBorder = blend(glassBorder, o.glassBorder);
    r.glassHighlight = blend(glassHighlight, o.glassHighlight);
    r.divider = blend(divider, o.divider);
    r.neutral = blend(neutral, o.neutral);
    r.successBackground = blend(successBackground, o.successBackground);
    r.successBorder = blend(successBorder, o.successBorder);
    r.successColor = blend(successColor, o.successColor);
    r.warningBackground = blend(warningBackground, o.warningBackground);
    r.warningBorder = blend(warningBorder, o.warningBorder);
    r.warningColor = blend(warningColor, o.warningColor);
    r.infoBackground = blend(infoBackground, o.infoBackground);
    r.infoBorder = blend(infoBorder, o.infoBorder);
    r.infoColor = blend(infoColor, o.infoColor);
    r.brandBackground = blend(brandBackground, o.brandBackground);
    r.brandBorder = blend(brandBorder, o.brandBorder);
    r.brandStrong = blend(brandStrong, o.brandStrong);
    r.hint = blend(hint, o.hint);
    return r;
}

AppColors AppColors::copyWith(const AppColorsChanges &c) const
{
    AppColors r = *this;
    // Generic because the fields are gradients as well as colours. A present value is assigned
    // even if it is an invalid QColor; only an empty optional leaves the field alone. A member
    // added to AppColorsChanges has no effect until it gets an apply() line.
    auto apply = [](auto &field, const auto &change) {
        if (change)
            field = *change;
    };
    apply(r.primaryGradient, c.primaryGradient);
    apply(r.accentGradient, c.accentGradient);
    apply(r.successBackground, c.successBackground);
    apply(r.successBorder, c.successBorder);
    apply(r.successColor, c.successColor);
    apply(r.warningBackground, c.warningBackground);
    apply(r.warningBorder, c.warningBorder);
    apply(r.warningColor, c.warningColor);
    apply(r.brandBackground, c.brandBackground);
    apply(r.brandBorder, c.brandBorder);
    apply(r.brandStrong, c.brandStrong);
    return r;
}

// Replaces the colour's alpha and does not multiply it: a colour at 0.5 given 0.8 ends at 0.8.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(std::clamp<qreal>(alpha, 0.0, 1.0)));
    return color;
}

} // namespace solvane::ui
