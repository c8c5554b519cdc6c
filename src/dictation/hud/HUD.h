#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictation/HUDSurface.h"
#include "dictation/hud/HUDModel.h"
#include "dictation/hud/HUDPlacement.h"
#include "platform/NotificationCenter.h"

class QWidget;

namespace orvane {

class HUDView;
class HUDWindow;
class HUDBackdrop;

// The floating pill through which the dictation engine shows what it does. Its window is a frameless,
// always-on-top tool window on every virtual desktop that never takes the keyboard focus and shows
// without activating, so the application being dictated into keeps it. The pill comes up with its
// top-left corner at the saved "hudOrigin" or centred 140 points above the bottom of the main screen,
// stays 8 points inside the visible screen and, while it is up, keeps its bottom-left corner when its
// content grows or shrinks. It can be dragged from anywhere on it and remembers where it was left: only
// the user's drag (or a move of the visible pill by the window manager that this program did not ask
// for) is saved, never the pill's own placing and resizing. It reloads its look on every
// TriggerStore::changed.
//
// Create on the main thread after the QApplication exists; any number of HUDs may exist, each with its
// own window and model. Every call is main-thread only.
class HUD final : public HUDSurface {
public:
    HUD();
    ~HUD() override;
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;

    // Sets the texts (none clears the question line), fits the window to the pill, places it and brings
    // it up; on a visible pill it updates in place.
    void show(const std::string& state, const std::optional<std::string>& question) override;
    // One frame of 28 band levels for the meter; nothing else happens (no layout, placement or logging).
    void updateSpectrum(const std::vector<float>& bands) override;
    // Takes the pill down; the question is cleared and the meter returns to rest, the state text stays.
    void hide() override;

    QWidget& window();
    HUDModel& model() { return m_model; }

    // The screens as the window system has them now.
    static HUDPlacement::Screens screens();

private:
    void windowMoved();
    void styleChanged();
    void fitToContent();
    void place();
    void clampToScreen();
    void rememberOrigin();
    void applyBackdrop(HUDMaterial material);
    void moveWindow(Point origin);
    Point origin() const;

    std::unique_ptr<HUDWindow> m_window;
    HUDModel m_model;
    HUDView* m_host = nullptr;
    HUDBackdrop* m_backdrop = nullptr;
    platform::NotificationCenter::Observation m_styleObservation;
};

} // namespace orvane
