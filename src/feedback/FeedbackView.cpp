#include "feedback/FeedbackView.h"

#include <cmath>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "feedback/FeedbackPreview.h"
#include "feedback/FeedbackSubmitter.h"
#include "foundations/InternetDate.h"
#include "foundations/Log.h"
#include "foundations/Neon.h"
#include "foundations/Trigger.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/CyberBackground.h"
#include "foundations/kit/Glow.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/Underlay.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

namespace orvane {

namespace {

// The form's sizes are fixed: the kit's views get the scale 1.
constexpr double kFixed = 1.0;
constexpr int kLogKilobytes = 64;
constexpr double kCloseDelay = 1.1;
const char* const kBadgeSymbol = "bubble.left.and.text.bubble.right";

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* kindLabel(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug:
        return "Something broke";
    case FeedbackKind::idea:
        return "Idea";
    case FeedbackKind::praise:
        return "Worked well";
    }
    return "";
}

// A section label: monospaced medium 10, tracking 0.6, muted.
KitLabel* sectionLabel(const char* caption, QWidget* parent)
{
    auto* label = new KitLabel(
        text(caption), {10, QFont::Medium, KitLabel::Design::monospaced, 0.6},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, parent);
    label->setTextScale(kFixed);
    return label;
}

// A rounded rectangle (radius 6) filled with black at some opacity, with an optional 1-point border
// inside its edge in the theme's second colour, around one control padded by `padding`.
class FieldFrame final : public QWidget {
public:
    FieldFrame(QWidget* control, int padding, double fill, double border, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_border(border)
    {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(padding, padding, padding, padding);
        box->addWidget(control);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(m_fill)));
        if (m_border > 0) {
            painter.setPen(QPen(toQColor(Neon::second(WindowTheme::themeOf(this)), m_border), 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        }
    }

private:
    double m_fill;
    double m_border;
};

// The form's header: a 34-point badge holding the feedback symbol, "FEEDBACK" and the line under it.
// The symbol and the title glow beneath them (an Underlay: the glows reach beyond the row).
class FeedbackHeader final : public QWidget {
public:
    explicit FeedbackHeader(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_glows = new Underlay(*this, Glow::reach(kTitleGlow), [this](QPainter& painter) { paintGlows(painter); });
    }
    ~FeedbackHeader() override { delete m_glows.data(); }

    QSize sizeHint() const override
    {
        const double column = std::max(QFontMetricsF(titleFont()).horizontalAdvance(title()),
                                       QFontMetricsF(subtitleFont()).horizontalAdvance(subtitle()));
        return {static_cast<int>(std::ceil(kBadge + kGap + column)), static_cast<int>(kBadge)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette theme = WindowTheme::themeOf(this);
        const QColor accent = toQColor(Neon::accent(theme));
        const QRectF badge = badgeRect();
        painter.setPen(QPen(toQColor(Neon::accent(theme), 0.75), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        painter.fillPath(symbol(), accent);

        painter.setFont(titleFont());
        painter.setPen(KitStyle::white93());
        painter.drawText(titleOrigin(), title());
        painter.setFont(subtitleFont());
        painter.setPen(toQColor(Neon::muted(theme)));
        painter.drawText(subtitleOrigin(), subtitle());
    }

private:
    static constexpr double kBadge = 34, kGap = 11, kLineGap = 2;
    static constexpr double kSymbolGlow = 6, kTitleGlow = 8;

    static QString title() { return QStringLiteral("FEEDBACK"); }
    static QString subtitle() { return QStringLiteral("Goes to a queue an agent reads. Logs are optional."); }
    static QFont titleFont() { return KitStyle::monospacedFont(15, QFont::ExtraBold, 3.5); }
    static QFont subtitleFont() { return KitStyle::systemFont(10); }

    QRectF badgeRect() const { return {0, (height() - kBadge) / 2, kBadge, kBadge}; }
    QPainterPath symbol() const { return KitSymbols::path(kBadgeSymbol, 14).translated(badgeRect().center()); }
    double columnTop() const
    {
        const double column = QFontMetricsF(titleFont()).height() + kLineGap + QFontMetricsF(subtitleFont()).height();
        return (height() - column) / 2;
    }
    QPointF titleOrigin() const { return {kBadge + kGap, columnTop() + QFontMetricsF(titleFont()).ascent()}; }
    QPointF subtitleOrigin() const
    {
        return {kBadge + kGap,
                columnTop() + QFontMetricsF(titleFont()).height() + kLineGap + QFontMetricsF(subtitleFont()).ascent()};
    }

    // The symbol's glow (accent at 0.9, radius 6) and the title's (accent at 0.5, radius 8), kept while
    // the colour, the resolution and the place stay the same.
    void paintGlows(QPainter& painter)
    {
        const double resolution = Glow::resolution(painter);
        const Palette theme = WindowTheme::themeOf(this);
        const QColor accent = toQColor(Neon::accent(theme));
        const QRectF badge = badgeRect();
        const QRectF title(
            titleOrigin() - QPointF(0, QFontMetricsF(titleFont()).ascent()),
            QSizeF(QFontMetricsF(titleFont()).horizontalAdvance(this->title()), QFontMetricsF(titleFont()).height()));
        if (m_cache.isNull() || m_cacheAccent != accent.rgba() || m_cacheResolution != resolution ||
            m_cacheSize != size()) {
            m_cacheAccent = accent.rgba();
            m_cacheResolution = resolution;
            m_cacheSize = size();
            const QRectF area(rect());
            m_cacheBounds = area.adjusted(-Glow::reach(kTitleGlow), -Glow::reach(kTitleGlow), Glow::reach(kTitleGlow),
                                          Glow::reach(kTitleGlow));
            m_cache = QImage(static_cast<int>(std::ceil(m_cacheBounds.width() * resolution)),
                             static_cast<int>(std::ceil(m_cacheBounds.height() * resolution)),
                             QImage::Format_ARGB32_Premultiplied);
            m_cache.fill(Qt::transparent);
            QPainter cache(&m_cache);
            cache.setRenderHint(QPainter::SmoothPixmapTransform);
            cache.scale(resolution, resolution);
            cache.translate(-m_cacheBounds.topLeft());
            const QPainterPath shape = symbol();
            const QImage symbolGlow = Glow::shadowImage(badge, kSymbolGlow, toQColor(Neon::accent(theme), 0.9),
                                                        resolution, [&](QPainter& p) { p.fillPath(shape, accent); });
            cache.drawImage(Glow::shadowTarget(badge, kSymbolGlow, symbolGlow, resolution), symbolGlow);
            const QPointF origin = titleOrigin();
            const QImage titleGlow =
                Glow::shadowImage(title, kTitleGlow, toQColor(Neon::accent(theme), 0.5), resolution, [&](QPainter& p) {
                    p.setFont(titleFont());
                    p.setPen(KitStyle::white93());
                    p.drawText(origin, this->title());
                });
            cache.drawImage(Glow::shadowTarget(title, kTitleGlow, titleGlow, resolution), titleGlow);
        }
        painter.drawImage(m_cacheBounds, m_cache);
    }

    QPointer<Underlay> m_glows;
    QImage m_cache;
    QRgb m_cacheAccent = 0;
    double m_cacheResolution = 0;
    QSize m_cacheSize;
    QRectF m_cacheBounds;
};

// "SHOW EXACTLY WHAT GETS SENT": a disclosure chevron (right when closed, down when open) and the label
// in the section-label font, in the accent at 0.85.
class Disclosure final : public QAbstractButton {
public:
    explicit Disclosure(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setText(QStringLiteral("SHOW EXACTLY WHAT GETS SENT"));
        setAccessibleName(text());
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(kChevronBox + kGap + metrics.horizontalAdvance(text()))),
                static_cast<int>(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette theme = WindowTheme::themeOf(this);
        const QColor color = toQColor(Neon::accent(theme), 0.85);
        painter.save();
        painter.translate(kChevronBox / 2, height() / 2.0);
        painter.rotate(isChecked() ? 90 : 0);
        painter.fillPath(KitSymbols::path("chevron.right", 9), color);
        painter.restore();
        const QFontMetricsF metrics(font());
        painter.setFont(font());
        painter.setPen(color);
        painter.drawText(QPointF(kChevronBox + kGap, (height() - metrics.height()) / 2 + metrics.ascent()), text());
        if (hasFocus())
            ThemeStyle::drawFocusMark(painter, QRectF(rect()), 3, false, theme);
    }

private:
    static constexpr double kChevronBox = 10, kGap = 6;
    static QFont font() { return KitStyle::monospacedFont(10, QFont::Medium, 0.6); }
};

// The window's palette in a theme, with clear fields (their frames paint the surface) and the form's own
// shades of placeholder and selection.
QPalette formPalette(Palette theme)
{
    QPalette palette = WindowTheme::palette(theme);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, KitStyle::white93(0.35));
    palette.setColor(QPalette::Highlight, toQColor(Neon::accent(theme), 0.45));
    palette.setColor(QPalette::HighlightedText, KitStyle::white93());
    return palette;
}

} // namespace

FeedbackView::FeedbackView(std::string message, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_onClose(std::move(onClose)), m_stagedID(platform::newUUID()),
      m_stagedAt(InternetDate::format(platform::clock().wallNow()))
{
    m_draft.kind = FeedbackKind::bug;
    m_draft.message = m_message;
    m_draft.includeLogs = true;
    m_draft.includeTranscript = false;
    m_draft.includeSystemInfo = true;

    setPalette(formPalette(WindowTheme::themeOf(this)));
    setAttribute(Qt::WA_OpaquePaintEvent); // the background covers every pixel

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 26, 18, 18);
    root->setSpacing(14);

    root->addWidget(new FeedbackHeader(this));

    auto* kind = new QVBoxLayout;
    kind->setSpacing(6);
    kind->addWidget(sectionLabel("KIND", this), 0, Qt::AlignLeft);
    const auto kinds = allCases<FeedbackKind>();
    m_kind = ChipPicker::make<FeedbackKind>(
        std::vector<FeedbackKind>(kinds.begin(), kinds.end()),
        [](const FeedbackKind& k) { return std::string(kindLabel(k)); },
        {[this] { return m_draft.kind; },
         [this](const FeedbackKind& next) {
             m_draft.kind = next;
             draftChanged();
         }},
        nullptr, this);
    m_kind->setObjectName(QStringLiteral("kind"));
    m_kind->setTextScale(kFixed);
    kind->addWidget(m_kind, 0, Qt::AlignLeft);
    root->addLayout(kind);

    auto* what = new QVBoxLayout;
    what->setSpacing(6);
    what->addWidget(sectionLabel("WHAT HAPPENED", this), 0, Qt::AlignLeft);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("message"));
    m_editor->setAccessibleName(QStringLiteral("Your feedback"));
    m_editor->setFont(KitStyle::systemFont(KitStyle::textSize(12.5, kFixed)));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->document()->setDocumentMargin(0);
    m_editor->setTabChangesFocus(true);
    // The message wraps at the editor's width, long words included; it never scrolls sideways.
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setPlainText(QString::fromStdString(m_message));
    m_editor->moveCursor(QTextCursor::End);
    auto* editorFrame = new FieldFrame(m_editor, 6, 0.45, 0.3, this);
    editorFrame->setMinimumHeight(120);
    what->addWidget(editorFrame, 1);
    root->addLayout(what, 1);

    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setPlaceholderText(QStringLiteral("Email (optional, only if you want a reply)"));
    m_email->setFont(KitStyle::systemFont(KitStyle::textSize(12, kFixed)));
    m_email->setFrame(false);
    m_email->setTextMargins(0, 0, 0, 0);
    root->addWidget(new FieldFrame(m_email, 8, 0.45, 0.25, this));

    auto* attachments = new QVBoxLayout;
    attachments->setSpacing(5);
    auto addBox = [&](const char* name, const QString& title, bool FeedbackDraft::*flag) {
        auto* box = new QCheckBox(title, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFont(KitStyle::systemFont(KitStyle::textSize(11.5, kFixed)));
        QPalette colours = box->palette();
        colours.setColor(QPalette::WindowText, KitStyle::white93(0.9));
        box->setPalette(colours);
        box->setChecked(m_draft.*flag);
        QObject::connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            m_draft.*flag = on;
            draftChanged();
        });
        attachments->addWidget(box, 0, Qt::AlignLeft);
    };
    addBox("includeLogs", QStringLiteral("Attach the last %1 KB of diagnostics").arg(kLogKilobytes),
           &FeedbackDraft::includeLogs);
    addBox("includeTranscript", QStringLiteral("Attach my most recent dictation text"),
           &FeedbackDraft::includeTranscript);
    addBox("includeSystemInfo", QStringLiteral("Attach app version and Linux version"),
           &FeedbackDraft::includeSystemInfo);
    root->addLayout(attachments);

    auto* preview = new QVBoxLayout;
    preview->setSpacing(6);
    m_disclosure = new Disclosure(this);
    m_disclosure->setObjectName(QStringLiteral("showPreview"));
    QObject::connect(m_disclosure, &QAbstractButton::toggled, this, [this](bool open) { setPreviewShown(open); });
    preview->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_preview = new FeedbackPreview;
    m_preview->setObjectName(QStringLiteral("preview"));
    m_previewFrame = new FieldFrame(m_preview, 0, 0.5, 0, this);
    m_previewFrame->setFixedHeight(110);
    m_previewFrame->hide();
    preview->addWidget(m_previewFrame);
    root->addLayout(preview);

    root->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->setContentsMargins(0, 0, 0, 6);
    m_statusLine = new KitLabel(
        QString(), {11, QFont::Normal, KitLabel::Design::system, 0}, [this] { return statusColor(); }, this);
    m_statusLine->setObjectName(QStringLiteral("status"));
    m_statusLine->setTextScale(kFixed);
    m_statusLine->setMaximumLines(2);
    bottom->addWidget(m_statusLine, 1, Qt::AlignVCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("send"));
    for (QPushButton* button : {m_cancel, m_send}) {
        button->setAutoDefault(false);
        bottom->addWidget(button, 0, Qt::AlignVCenter);
    }
    auto* bottomBox = new QVBoxLayout;
    bottomBox->setContentsMargins(0, 0, 0, 0);
    bottomBox->addLayout(bottom);
    root->addLayout(bottomBox);
    ThemeStyle::setButtonLooks(this, ThemeStyle::ButtonLook::neonAccent, kFixed);

    QObject::connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.message = m_editor->toPlainText().toStdString();
        draftChanged();
    });
    QObject::connect(m_email, &QLineEdit::textChanged, this, [this](const QString& typed) {
        m_draft.email = typed.toStdString();
        draftChanged();
    });
    QObject::connect(m_email, &QLineEdit::returnPressed, this, [this] { sendIfEnabled(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { closeForm(); });
    QObject::connect(m_send, &QPushButton::clicked, this, [this] { sendIfEnabled(); });

    // Return is the default action wherever the focused control leaves it alone (the message editor
    // keeps it for line breaks); Ctrl+Return sends from anywhere; Escape cancels.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                                     QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { sendIfEnabled(); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] { closeForm(); });

    m_themeObservation = platform::notifications().observe(TriggerStore::changed, [this] {
        if (WindowTheme::styleOf(window()))
            WindowTheme::apply(window());
        setPalette(formPalette(WindowTheme::themeOf(this)));
        KitStyle::refresh(this);
    });

    m_editor->setFocus();
    refreshSend();
}

FeedbackView::~FeedbackView() = default;

QSize FeedbackView::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(QSize(560, 520));
}

QSize FeedbackView::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(560, 520));
}

bool FeedbackView::canSend() const
{
    return !m_sending && !m_sent && !platform::Text::trim(m_draft.message).empty();
}

QColor FeedbackView::statusColor() const
{
    const Palette theme = WindowTheme::themeOf(this);
    return toQColor(m_status.rfind("Thanks", 0) == 0 ? Neon::muted(theme) : Neon::third(theme));
}

void FeedbackView::draftChanged()
{
    refreshSend();
    if (m_showPreview)
        rebuildPreview();
}

void FeedbackView::setPreviewShown(bool shown)
{
    m_showPreview = shown;
    if (shown)
        rebuildPreview();
    m_previewFrame->setVisible(shown);
}

void FeedbackView::rebuildPreview()
{
    m_preview->setText(QString::fromStdString(FeedbackSubmitter::preview(m_draft, m_stagedID, m_stagedAt)));
}

void FeedbackView::setStatus(std::string status)
{
    m_status = std::move(status);
    m_statusLine->setText(QString::fromStdString(m_status));
    m_statusLine->update();
}

void FeedbackView::refreshSend()
{
    m_send->setText(m_sending ? text("Sending\u2026") : QStringLiteral("Send"));
    m_send->setEnabled(canSend());
}

void FeedbackView::closeForm()
{
    if (m_onClose)
        m_onClose();
}

void FeedbackView::sendIfEnabled()
{
    if (canSend())
        send();
}

void FeedbackView::send()
{
    m_sending = true;
    setStatus({});
    refreshSend();
    FeedbackPayload report = FeedbackSubmitter::payload(m_draft, m_stagedID, m_stagedAt);
    Log::write("feedback submitted kind=" + report.kind +
               " logs=" + std::to_string(report.logs ? platform::Text::length(*report.logs) : 0) +
               " transcript=" + (report.transcript ? "true" : "false"));
    // The form may be gone when the answer comes (Cancel, or a dictated text replaced it): the failure is
    // still logged, and the report is in the outbox either way.
    FeedbackSubmitter::submit(std::move(report),
                              [form = QPointer<FeedbackView>(this)](const FeedbackSubmitter::SubmitResult& result) {
                                  if (!result)
                                      Log::write("feedback send failed: " + result.error().description());
                                  if (form)
                                      form->submitted(result);
                              });
}

void FeedbackView::submitted(const FeedbackSubmitter::SubmitResult& result)
{
    m_sending = false;
    if (!result) {
        setStatus(result.error().description() + " Saved locally and it will retry.");
    } else {
        m_sent = true;
        setStatus(text("Thanks \u2014 sent.").toStdString());
        platform::mainLoop().postAfter(kCloseDelay, [form = QPointer<FeedbackView>(this)] {
            if (form)
                form->closeForm();
        });
    }
    refreshSend();
}

void FeedbackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CyberBackground::paint(painter, QRectF(rect()), WindowTheme::themeOf(this));
}

} // namespace orvane
