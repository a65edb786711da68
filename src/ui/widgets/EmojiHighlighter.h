#pragma once

#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QtQml/qqmlregistration.h>

// Draws the emoji of an editable text in the colour emoji font (see EmojiRuns), leaving the text
// itself as typed: set `document` to a TextEdit's or TextArea's textDocument.
class EmojiHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ quickDocument WRITE setQuickDocument NOTIFY quickDocumentChanged)

public:
    explicit EmojiHighlighter(QObject *parent = nullptr);

    QQuickTextDocument *quickDocument() const { return _quickDocument; }
    void setQuickDocument(QQuickTextDocument *document);

Q_SIGNALS:
    void quickDocumentChanged();

protected:
    void highlightBlock(const QString &text) override;

private:
    QPointer<QQuickTextDocument> _quickDocument;
};
