#include "foundations/kit/WindowHook.h"

#include <utility>

namespace orvane::WindowHook {

namespace {

std::function<void(QWidget*)>& hook()
{
    static std::function<void(QWidget*)> installed;
    return installed;
}

} // namespace

void set(std::function<void(QWidget* window)> next)
{
    hook() = std::move(next);
}

void apply(QWidget* window)
{
    if (window && hook())
        hook()(window);
}

} // namespace orvane::WindowHook
