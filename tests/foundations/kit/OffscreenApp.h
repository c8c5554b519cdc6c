#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>

#include "TestPlatform.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"
#include "foundations/Neon.h"

namespace orvane::test {

// The one QApplication of a view test process, created on first use and kept to the end (tests run with
// QT_QPA_PLATFORM=offscreen, set by CTest).
inline QApplication& offscreenApp()
{
    static int argc = 1;
    static char name[] = "orvane-view-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A view test: the application, a fresh set of platform fakes, and the cyberpunk theme put back after.
class ViewTest : public ::testing::Test {
protected:
    ViewTest() { offscreenApp(); }
    ~ViewTest() override
    {
        Neon::setPalette(Palette::cyberpunk);
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }

    // A transparent premultiplied image of w x h points at the given pixel ratio.
    static QImage canvas(int width, int height, double ratio = 1.0)
    {
        QImage image(static_cast<int>(width * ratio), static_cast<int>(height * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    }

    TestPlatform platform;
};

} // namespace orvane::test
