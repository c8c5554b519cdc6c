// The application the end-to-end test dictates into: one window titled "Orvane e2e test window" with one
// line edit that holds the focus. The text of the line edit is written to the file named by the only
// argument when the window is shown and again on every change, replacing the file atomically (QSaveFile),
// so a reader sees either the old text or the new one, never a part. The file's first appearance tells the
// test that the window is up.
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>

namespace {

bool writeText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TEXT-FILE\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);

    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("Orvane e2e test window"));
    edit.setMinimumWidth(900);
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&path](const QString& text) {
        if (!writeText(path, text))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // Once the event loop runs the window has been shown: the empty text announces it.
    QTimer::singleShot(0, &edit, [&] {
        if (!writeText(path, edit.text()))
            QApplication::exit(1);
    });
    return QApplication::exec();
}
