#pragma once

#include <filesystem>
#include <fstream>
#include <string>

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
    static QApplication* app = [] {
        // The offscreen screen is a desktop's 1920 x 1200 (Qt's own is 800 x 600, smaller than the windows
        // want): the windows keep the sizes they ask for. The plugin reads its configuration while the
        // application starts.
        std::filesystem::path config;
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
            config = std::filesystem::temp_directory_path() /
                     ("orvane-offscreen-" + std::to_string(QCoreApplication::applicationPid()) + ".json");
            std::ofstream(config) << R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1920,)"
                                     R"( "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.string().c_str());
        }
        auto* made = new QApplication(argc, argv);
        if (!config.empty()) {
            std::error_code ignored;
            std::filesystem::remove(config, ignored);
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return made;
    }();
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
