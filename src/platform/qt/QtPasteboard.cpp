#include "platform/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

namespace orvane::platform {

namespace {

class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard() : m_context(std::make_unique<QObject>())
    {
        if (QClipboard* board = clipboard())
            QObject::connect(board, &QClipboard::dataChanged, m_context.get(), [this] { ++m_changes; });
    }

    // The X11 clipboard holds one item: all its formats make the one item of the snapshot.
    std::optional<std::vector<PasteboardItem>> snapshot() override
    {
        QClipboard* board = clipboard();
        const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
        if (!data)
            return std::nullopt;
        PasteboardItem item;
        for (const QString& format : data->formats()) {
            const QByteArray bytes = data->data(format);
            if (bytes.isEmpty())
                continue;
            item.representations.push_back(
                {format.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        }
        if (item.representations.empty())
            return std::vector<PasteboardItem>{};
        return std::vector<PasteboardItem>{std::move(item)};
    }

    bool restore(const std::vector<PasteboardItem>& items) override
    {
        QClipboard* board = clipboard();
        if (!board)
            return false;
        auto data = std::make_unique<QMimeData>();
        for (const auto& item : items) {
            for (const auto& representation : item.representations) {
                const QString type = QString::fromStdString(representation.type);
                if (type.isEmpty() || data->hasFormat(type))
                    continue;
                data->setData(type, QByteArray(reinterpret_cast<const char*>(representation.bytes.data()),
                                               static_cast<qsizetype>(representation.bytes.size())));
            }
        }
        write([&] {
            if (data->formats().isEmpty())
                board->clear(QClipboard::Clipboard);
            else
                board->setMimeData(data.release(), QClipboard::Clipboard);
        });
        return true;
    }

    bool setString(const std::string& text) override
    {
        QClipboard* board = clipboard();
        if (!board)
            return false;
        write([&] { board->setText(QString::fromStdString(text), QClipboard::Clipboard); });
        return true;
    }

    std::optional<std::string> string() override
    {
        QClipboard* board = clipboard();
        const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text().toStdString();
    }

    std::int64_t changeCount() override { return m_changes; }

private:
    static QClipboard* clipboard()
    {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    }

    // Qt announces a write of its own as a change as well; a write it does not announce still counts.
    template <class F> void write(F&& change)
    {
        const std::int64_t before = m_changes;
        change();
        if (m_changes == before)
            ++m_changes;
    }

    std::unique_ptr<QObject> m_context;
    std::int64_t m_changes = 0;
};

} // namespace

std::shared_ptr<Pasteboard> makeQtPasteboard()
{
    return std::make_shared<QtPasteboard>();
}

} // namespace orvane::platform
