#include "foundations/kit/Note.h"

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"

namespace orvane {

Note::Note(std::string text, Tone tone, QWidget* parent)
    : KitLabel(
          QString::fromStdString(text), {11, QFont::Normal, Design::system, 0},
          [tone](Palette theme) { return toQColor(tone == Tone::orange ? Neon::third(theme) : Neon::muted(theme)); },
          parent),
      m_tone(tone)
{
    setMaximumLines(0);
}

} // namespace orvane
