/*
 * Runs the editing of one private note and ends it with at most one outcome. save, remove and
 * dismiss all go through _finish, which stores the result before it emits finished(), so a
 * connected slot can read result() at once.
 */
#include "ui/widgets/PrivateContactNoteDialogViewModel.h"

#include <QCoreApplication>

namespace {

QString noteDialogText(const char *text) { return QCoreApplication::translate("PrivateContactNoteDialog", text); }

} // namespace

// _text is initialised from _existing, not from the moved-from parameter, so _existing must stay
// declared before it.
PrivateContactNoteDialogViewModel::PrivateContactNoteDialogViewModel(std::optional<QString> existing, QString displayName,
                                                                     QObject *parent)
    : QObject(parent)
    , _existing(std::move(existing))
    , _displayName(std::move(displayName))
    , _text(_existing.value_or(QString()))
{
}

QString PrivateContactNoteDialogViewModel::dialogTitle() const { return noteDialogText("Note for %1").arg(_displayName); }

QString PrivateContactNoteDialogViewModel::hint() const { return noteDialogText("Private text visible only to you."); }

QString PrivateContactNoteDialogViewModel::deleteText() const { return noteDialogText("Delete"); }

QString PrivateContactNoteDialogViewModel::saveText() const { return noteDialogText("Save"); }

void PrivateContactNoteDialogViewModel::setText(const QString &text)
{
    // Emitting only on a real change keeps a two-way binding from echoing.
    if (_text != text) {
        _text = text;
        Q_EMIT changed();
    }
}

void PrivateContactNoteDialogViewModel::save()
{
    // Checked here too, so a call with blank text leaves the dialog open.
    if (saveEnabled()) {
        _finish(PrivateContactNoteDialogResult{PrivateContactNoteDialogAction::save, _text.trimmed()});
    }
}

void PrivateContactNoteDialogViewModel::remove()
{
    if (deleteEnabled()) {
        _finish(PrivateContactNoteDialogResult{PrivateContactNoteDialogAction::remove, std::nullopt});
    }
}

void PrivateContactNoteDialogViewModel::dismiss() { _finish(std::nullopt); }

void PrivateContactNoteDialogViewModel::_finish(std::optional<PrivateContactNoteDialogResult> result)
{
    // The first outcome wins: a dismiss() that follows save() changes nothing and emits nothing.
    if (_finished) {
        return;
    }
    _finished = true;
    _result = std::move(result);
    Q_EMIT finished();
}
