/*
 * Both methods look the clipboard up afresh on each call, because QGuiApplication::clipboard()
 * needs a GUI application object; a core-only process takes the null branch instead.
 */
#include "remote/TextClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QClipboard *systemClipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

QString QtTextClipboard::text() const
{
    QClipboard *clipboard = systemClipboard();
    return clipboard ? clipboard->text() : QString();
}

void QtTextClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = systemClipboard()) {
        clipboard->setText(text);
    }
}
