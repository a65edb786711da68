/*
 * Follows a QML text document and gives the emoji runs of each text block the colour emoji font,
 * as a format that leaves the text unchanged.
 */
#include "ui/widgets/EmojiHighlighter.h"

#include "ui/widgets/EmojiRuns.h"

#include <QTextCharFormat>

EmojiHighlighter::EmojiHighlighter(QObject *parent) : QSyntaxHighlighter(parent) {}

void EmojiHighlighter::setQuickDocument(QQuickTextDocument *document)
{
    if (document == _quickDocument) {
        return;
    }
    _quickDocument = document;
    setDocument(document ? document->textDocument() : nullptr);
    Q_EMIT quickDocumentChanged();
}

void EmojiHighlighter::highlightBlock(const QString &text)
{
    QTextCharFormat emoji;
    emoji.setFontFamilies(QStringList{EmojiRuns::family()});
    // Runs count UTF-16 units from the block's start, just as setFormat does.
    for (const auto &[start, length] : EmojiRuns::of(text)) {
        setFormat(start, length, emoji);
    }
}
