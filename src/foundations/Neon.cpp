#include "foundations/Neon.h"

#include <cmath>

namespace orvane {

namespace {

Palette g_palette = Palette::cyberpunk;

// The five colours per theme, in the order cyberpunk, business, midnight; exact decimal components.
struct Theme {
    Color accent, second, third, mid, muted;
};
constexpr Theme themes[] = {
    {{0.36, 0.85, 1.00}, {0.63, 0.35, 1.00}, {1.00, 0.25, 0.62}, {0.03, 0.04, 0.07}, {0.52, 0.60, 0.74}},
    {{0.35, 0.62, 0.85}, {0.30, 0.45, 0.62}, {0.55, 0.60, 0.68}, {0.09, 0.10, 0.12}, {0.62, 0.65, 0.70}},
    {{0.55, 0.72, 0.95}, {0.34, 0.42, 0.68}, {0.42, 0.50, 0.72}, {0.04, 0.05, 0.11}, {0.50, 0.56, 0.72}},
};

const Theme& theme(Palette palette)
{
    return themes[static_cast<int>(palette)];
}

// a + t(b - a) per component, opacity 1 whatever the opacities of a and b; t is not clamped.
Color blend(const Color& a, const Color& b, double t)
{
    return {a.red + t * (b.red - a.red), a.green + t * (b.green - a.green), a.blue + t * (b.blue - a.blue), 1.0};
}

} // namespace

Palette Neon::palette()
{
    return g_palette;
}
void Neon::setPalette(Palette palette)
{
    g_palette = palette;
}

Color Neon::accent(Palette palette)
{
    return theme(palette).accent;
}
Color Neon::second(Palette palette)
{
    return theme(palette).second;
}
Color Neon::third(Palette palette)
{
    return theme(palette).third;
}
Color Neon::mid(Palette palette)
{
    return theme(palette).mid;
}
Color Neon::muted(Palette palette)
{
    return theme(palette).muted;
}

Color Neon::accent()
{
    return accent(g_palette);
}
Color Neon::second()
{
    return second(g_palette);
}
Color Neon::third()
{
    return third(g_palette);
}
Color Neon::mid()
{
    return mid(g_palette);
}
Color Neon::muted()
{
    return muted(g_palette);
}

Color Neon::scaleColor(double t)
{
    return scaleColor(palette(), t);
}

Color Neon::scaleColor(Palette theme, double t)
{
    if (!std::isfinite(t) || t <= 0)
        return blend(accent(theme), second(theme), 0);
    if (t > 1)
        return blend(second(theme), third(theme), 1);
    if (t < 0.5)
        return blend(accent(theme), second(theme), 2 * t);
    return blend(second(theme), third(theme), 2 * (t - 0.5));
}

} // namespace orvane
