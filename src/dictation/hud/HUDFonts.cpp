#include "dictation/hud/HUDFonts.h"

#include <map>

#include <QFontDatabase>
#include <QString>

#include "foundations/Prefs.h"

namespace orvane {

namespace {

// Whether a font family is installed. The answers are kept for the life of the process: asking the font
// database costs a tenth of a millisecond, and the pill asks at every repaint. Main thread.
bool installed(const QString& family)
{
    static std::map<QString, bool> known;
    auto found = known.find(family);
    if (found == known.end())
        found = known.emplace(family, QFontDatabase::hasFamily(family)).first;
    return found->second;
}

QFont sized(const QString& family, int size)
{
    QFont font(family);
    font.setPixelSize(size);
    return font;
}

} // namespace

QFont HUDFonts::hint(int size)
{
    if (const std::string stored = Prefs::hudFont(); !stored.empty()) {
        const QString family = QString::fromStdString(stored);
        if (installed(family))
            return sized(family, size);
    }
    for (std::string_view name : fallbacks) {
        const QString family = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (installed(family))
            return sized(family, size);
    }
    QFont font = sized(QStringLiteral("DejaVu Sans Mono"), size);
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont HUDFonts::system(int size, QFont::Weight weight)
{
    QFont font = sized(QStringLiteral("DejaVu Sans"), size);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(weight);
    return font;
}

} // namespace orvane
