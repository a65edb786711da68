#pragma once

#include "remote/HostMethodChannel.h"
#include "remote/TextClipboard.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

// The clipboard of one engine in a test: its text, and behind a clipboard channel of its own its
// file list and PNG image (kept as given, not decoded), so that two engines in one process do not
// share QClipboard. Remembers every text set on it.
class InMemoryClipboard : public TextClipboard
{
public:
    InMemoryClipboard();

    QString text() const override { return _state->text; }
    void setText(const QString &text) override;
    const QStringList &textsSet() const { return _state->textsSet; }

    // Answers "getClipboardFilePaths", "setClipboardFilePaths", "getClipboardImagePng" and "setClipboardImagePng".
    std::shared_ptr<HostMethodChannel> channel() const { return _channel; }
    QByteArray imagePng() const { return _state->png; }
    void setImagePng(const QByteArray &png) { _state->png = png; }
    QStringList filePaths() const { return _state->files; }

private:
    struct State
    {
        QString text;
        QStringList textsSet;
        QByteArray png;
        QStringList files;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
    std::shared_ptr<HostMethodChannel> _channel;
};
