#pragma once

#include <QString>

// The system clipboard's text.
class TextClipboard
{
public:
    virtual ~TextClipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

// The text of QClipboard; without a QGuiApplication there is none, and setting it does nothing.
class QtTextClipboard final : public TextClipboard
{
public:
    QString text() const override;
    void setText(const QString &text) override;
};
