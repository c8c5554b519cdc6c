#pragma once

#include <optional>
#include <string>

#include "foundations/kit/KitLabel.h"

namespace orvane {

// A small explanatory paragraph (regular system font, base 11) across the full width it is given, in
// the muted colour or, in the orange tone, the theme's third colour. It wraps onto as many lines as it
// needs and is never shortened. Main thread.
class Note : public KitLabel {
public:
    enum class Tone { secondary, orange };

    Note(std::string text, Tone tone, QWidget* parent = nullptr);

    Tone tone() const { return m_tone; }

private:
    Tone m_tone;
};

} // namespace orvane
