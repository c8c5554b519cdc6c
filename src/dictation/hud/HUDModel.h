#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/Prefs.h"

namespace orvane {

// What the pill shows: the state text, the question line, the surface and size, and the level meter's
// smoothed bands and wave phase with the spring physics that move them. The HUD writes the texts and the
// look; HUD::updateSpectrum feeds push(). Every change of a shown value calls the observer (the pill
// view, which repaints). Main thread only.
class HUDModel {
public:
    static constexpr std::size_t bandCount = 28;

    // Empty state, no question, material and style read from the preferences once, meter at rest.
    HUDModel();

    const std::string& state() const { return m_state; }
    void setState(std::string state);
    HUDMaterial material() const { return m_material; }
    void setMaterial(HUDMaterial material);
    HUDPreference style() const { return m_style; }
    void setStyle(HUDPreference style);
    const std::optional<std::string>& question() const { return m_question; }
    void setQuestion(std::optional<std::string> question);

    // The meter: 28 levels in 0 ... 1 and the phase in radians, below 128 pi.
    const std::vector<double>& bands() const { return m_bands; }
    double phase() const { return m_phase; }

    // The physics' own state.
    const std::vector<double>& velocity() const { return m_velocity; }
    const std::vector<double>& targets() const { return m_targets; }
    double energy() const { return m_energy; }
    double lastPush() const { return m_lastPush; } // clock seconds of the last accepted push; 0: none

    // One frame of band levels. A frame of any other size than 28 is ignored. Each band follows its
    // smoothed target on a critically damped spring (stiffer rising than falling), integrated in steps of
    // at most 1/120 s so that a late frame never overshoots; the energy follows the frame's mean and
    // advances the phase by a fixed step per frame. Time comes from platform::clock().
    void push(const std::vector<double>& input);
    // Back to rest: bands, velocities, targets, energy and phase zero; the next push counts as the first.
    void reset();

    // Called after every change of a shown value; one observer (the view).
    void setObserver(std::function<void()> observer) { m_observer = std::move(observer); }

private:
    void published();

    std::string m_state;
    HUDMaterial m_material;
    HUDPreference m_style;
    std::vector<double> m_bands;
    double m_phase = 0;
    std::optional<std::string> m_question;
    std::vector<double> m_velocity;
    double m_energy = 0;
    double m_lastPush = 0;
    std::vector<double> m_targets;
    std::function<void()> m_observer;
};

} // namespace orvane
