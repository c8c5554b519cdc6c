#include "dictation/hud/HUDPlacement.h"

#include <algorithm>
#include <charconv>

namespace orvane {

std::optional<Rect> HUDPlacement::screenContaining(const Screens& screens, Point point)
{
    for (const Rect& frame : screens.visible)
        if (frame.grown(reach).contains(point))
            return frame;
    return screens.main;
}

Point HUDPlacement::clamped(Point origin, Size size, const Rect& frame)
{
    // In the y-down desktop the top edge is the one that must stay reachable: the lower bound wins.
    return {std::min(std::max(origin.x, frame.minX() + margin), frame.maxX() - size.width - margin),
            std::max(std::min(origin.y, frame.maxY() - size.height - margin), frame.minY() + margin)};
}

std::optional<Point> HUDPlacement::place(const Screens& screens, Size size, std::optional<Point> saved)
{
    if (saved)
        if (auto frame = screenContaining(screens, *saved))
            return clamped(*saved, size, *frame);
    if (!screens.main)
        return std::nullopt;
    const Rect& frame = *screens.main;
    return Point{frame.midX() - size.width / 2, frame.maxY() - aboveBottom - size.height};
}

std::optional<Point> HUDPlacement::clampToScreen(const Screens& screens, const Rect& frame)
{
    std::optional<Rect> screen;
    for (const Rect& visible : screens.visible)
        if (visible.grown(reach).intersects(frame)) {
            screen = visible;
            break;
        }
    if (!screen)
        screen = screens.main;
    if (!screen)
        return std::nullopt;
    return clamped({frame.x, frame.y}, {frame.width, frame.height}, *screen);
}

std::string HUDPlacement::decimalText(double value)
{
    char buffer[512];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
    if (text.find('.') == std::string::npos && text.find_first_of("in") == std::string::npos)
        text += ".0";
    return text;
}

std::string HUDPlacement::originText(Point origin)
{
    return decimalText(origin.x) + "," + decimalText(origin.y);
}

void HUDDrag::mouseDown(Point mouse, std::optional<Point> windowOrigin)
{
    startMouse = mouse;
    grabOrigin = windowOrigin;
}

void HUDDrag::mouseDragged(Point mouse)
{
    if (!startMouse || !grabOrigin || !onDrag)
        return;
    onDrag({mouse.x - startMouse->x, mouse.y - startMouse->y}, *grabOrigin);
}

void HUDDrag::mouseUp()
{
    if (grabOrigin && onDragEnd)
        onDragEnd();
    startMouse.reset();
    grabOrigin.reset();
}

} // namespace orvane
