#include "dictation/hud/HUDModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr double firstStep = 1.0 / 60;
constexpr double shortestStep = 1.0 / 240;
constexpr double longestStep = 1.0 / 15;
// The springs are stable without overshoot only for steps this short; longer gaps are cut into sub-steps.
constexpr double subStep = 1.0 / 120;
constexpr double phaseWrap = 128 * std::numbers::pi;

} // namespace

HUDModel::HUDModel()
    : m_material(Prefs::hudMaterial()), m_style(Prefs::hudStyle()), m_bands(bandCount, 0.0), m_velocity(bandCount, 0.0),
      m_targets(bandCount, 0.0)
{}

void HUDModel::published()
{
    if (m_observer)
        m_observer();
}

void HUDModel::setState(std::string state)
{
    m_state = std::move(state);
    published();
}

void HUDModel::setMaterial(HUDMaterial material)
{
    m_material = material;
    published();
}

void HUDModel::setStyle(HUDPreference style)
{
    m_style = style;
    published();
}

void HUDModel::setQuestion(std::optional<std::string> question)
{
    m_question = std::move(question);
    published();
}

void HUDModel::push(const std::vector<double>& input)
{
    if (input.size() != bandCount)
        return;
    const double now = platform::clock().now();
    const double dt = m_lastPush == 0 ? firstStep : std::clamp(now - m_lastPush, shortestStep, longestStep);
    m_lastPush = now;

    const int steps = std::max(1, static_cast<int>(std::ceil(dt / subStep - 1e-9)));
    const double h = dt / steps;
    // A non-finite level (a broken buffer) counts as silence instead of poisoning the springs for good.
    auto level = [&](std::size_t i) { return std::isfinite(input[i]) ? input[i] : 0.0; };
    for (std::size_t i = 0; i < bandCount; ++i) {
        m_targets[i] += (level(i) - m_targets[i]) * 0.85;
        const double t = m_targets[i];
        double x = m_bands[i];
        double v = m_velocity[i];
        for (int step = 0; step < steps; ++step) {
            const double k = x < t ? 560.0 : 150.0;
            const double c = 2 * std::sqrt(k);
            v += h * (k * (t - x) - c * v);
            x += h * v;
            if (x > 1 || x < 0) {
                x = std::clamp(x, 0.0, 1.0);
                v = 0;
            }
        }
        m_bands[i] = x;
        m_velocity[i] = v;
    }

    double sum = 0;
    for (std::size_t i = 0; i < bandCount; ++i)
        sum += level(i);
    const double mean = sum / static_cast<double>(bandCount);
    const double a = std::min(dt * 60 * (m_energy < mean ? 0.85 : 0.42), 1.0);
    m_energy += (mean - m_energy) * a;
    m_phase = std::fmod(m_phase + m_energy * 4.2, phaseWrap);
    published();
}

void HUDModel::reset()
{
    std::fill(m_bands.begin(), m_bands.end(), 0.0);
    std::fill(m_velocity.begin(), m_velocity.end(), 0.0);
    std::fill(m_targets.begin(), m_targets.end(), 0.0);
    m_energy = 0;
    m_phase = 0;
    m_lastPush = 0;
    published();
}

} // namespace orvane
