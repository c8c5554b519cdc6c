#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the dictation controller needs of the floating pill. The pill itself is a view; the controller
// reaches it only through this, so that it runs without a display. Main thread.
class HUDSurface {
public:
    virtual ~HUDSurface() = default;
    // Shows the pill with a state text ("Listening", "Transcribing", a flash) and an optional question
    // line; the look is chosen from the state text.
    virtual void show(const std::string& state, const std::optional<std::string>& question) = 0;
    // The 28 band levels (0 ... 1) of the latest captured buffer, for the level meter.
    virtual void updateSpectrum(const std::vector<float>& bands) = 0;
    virtual void hide() = 0;
};

} // namespace orvane
