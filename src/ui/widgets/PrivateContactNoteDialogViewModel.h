/*
 * Declares the state behind a note editor and the outcome it reports. The result is empty until
 * finished() and stays empty after a dismissal, so the signal, not the result, tells that the
 * dialog has ended.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Dismissal is not listed here, as it is reported by an absent result.
enum class PrivateContactNoteDialogAction : quint8 { save, remove };

// What the note dialog gave: a trimmed text to save, or the note's removal. Immutable.
struct PrivateContactNoteDialogResult
{
    PrivateContactNoteDialogAction action = PrivateContactNoteDialogAction::save;
    // Holds the trimmed note for save and nothing for remove.
    std::optional<QString> text;

    bool operator==(const PrivateContactNoteDialogResult &) const = default;
};

// The editor of the private note about a person; the caller stores what it gives. Closing it
// without a button gives none.
class PrivateContactNoteDialogViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that asks")

    Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool deleteEnabled READ deleteEnabled CONSTANT)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)

public:
    using Result = PrivateContactNoteDialogResult;

    PrivateContactNoteDialogViewModel(std::optional<QString> existing, QString displayName, QObject *parent = nullptr);

    QString dialogTitle() const;
    QString hint() const;
    QString text() const { return _text; }
    void setText(const QString &text);
    // Looks at the note given at construction, not the edited text, so it can be CONSTANT; a note
    // of spaces alone counts as none.
    bool deleteEnabled() const { return !_existing.value_or(QString()).trimmed().isEmpty(); }
    // Spaces alone cannot be saved, while " hi " can and is stored in the result as "hi".
    bool saveEnabled() const { return !_text.trimmed().isEmpty(); }
    QString deleteText() const;
    QString saveText() const;
    const std::optional<PrivateContactNoteDialogResult> &result() const { return _result; }

    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    // Serves both text and saveEnabled, since the second is derived from the first.
    void changed();
    void finished();

private:
    void _finish(std::optional<PrivateContactNoteDialogResult> result);

    std::optional<QString> _existing;
    QString _displayName;
    QString _text;
    std::optional<PrivateContactNoteDialogResult> _result;
    // Kept apart from _result, which is empty both before the end and after a dismissal.
    bool _finished = false;
};
