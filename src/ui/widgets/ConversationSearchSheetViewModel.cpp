/*
 * Loads a conversation's messages once, filters them by preview text and hands over the tapped one
 * after the sheet has closed. showConversationSearchSheet sets the order: it makes the sheet,
 * prepares the wait for its result, starts the load, presents the sheet and suspends. choose
 * records the message and asks for closing; sheetClosed makes it the result and emits finished.
 * _previews and _messages run in parallel, so one index serves both.
 */
#include "ui/widgets/ConversationSearchSheetViewModel.h"

#include "platform/AsyncTask.h"
#include "ui/widgets/PendingDialogResult.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QString searchSheetText(const char *text) { return QCoreApplication::translate("ConversationSearchSheet", text); }

} // namespace

ConversationSearchSheetViewModel::ConversationSearchSheetViewModel(ConversationSearchSource source, QObject *parent)
    : QObject(parent), _source(std::move(source))
{
}

QList<int> ConversationSearchSheetViewModel::matching(const QStringList &previews, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    QList<int> positions;
    // Positions count in the unfiltered list, so choose finds the right message whatever the
    // query. With "Tea", "Coffee" and "Green tea", the query " TEA " gives 0 and 2.
    for (int i = 0; i < previews.size(); ++i) {
        if (needle.isEmpty() || previews.at(i).toLower().contains(needle)) {
            positions.append(i);
        }
    }
    return positions;
}

QString ConversationSearchSheetViewModel::timeText(const QDateTime &at, const QLocale &locale)
{
    const QDateTime local = at.toLocalTime();
    const bool russian = locale.language() == QLocale::Russian;
    // The quotes in the Russian pattern keep that letter as text instead of a format code.
    const QString date = locale.toString(local.date(), russian ? QStringLiteral("d MMM yyyy 'г'.") : QStringLiteral("MMM d, yyyy"));
    return date + u' ' + local.toString(QStringLiteral("HH:mm"));
}

void ConversationSearchSheetViewModel::setQuery(const QString &query)
{
    if (query != _query) {
        _query = query;
        Q_EMIT changed();
    }
}

QVariantList ConversationSearchSheetViewModel::rows() const
{
    QVariantList rows;
    for (const int index : matching(_previews, _query)) {
        rows.append(QVariantMap{{QStringLiteral("index"), index},
                                {QStringLiteral("text"), _previews.at(index)},
                                {QStringLiteral("time"), timeText(_messages.at(index).createdAt(), _source.locale)}});
    }
    return rows;
}

QString ConversationSearchSheetViewModel::searchHint() const { return searchSheetText("Search"); }

QString ConversationSearchSheetViewModel::emptyText() const { return searchSheetText("Nothing found in this conversation yet."); }

void ConversationSearchSheetViewModel::start()
{
    if (!_started) {
        _started = true;
        startDetached(_load(), QStringLiteral("searchSheet.load"));
    }
}

QCoro::Task<> ConversationSearchSheetViewModel::_load()
{
    QPointer self(this);
    QList<LocalMessage> messages;
    try {
        messages = co_await _source.loader();
    } catch (...) {
        // The progress indicator stays; the sheet closes as usual.
        co_return;
    }
    // Either may have changed during the load: the sheet destroyed, or closed and no longer in
    // need of rows.
    if (!self || _closed) {
        co_return;
    }
    _previews.clear();
    for (const LocalMessage &message : messages) {
        // Previews are made once here, so a change of query only searches finished strings.
        _previews.append(_source.previewText(message));
    }
    _messages = std::move(messages);
    _loading = false;
    Q_EMIT changed();
}

void ConversationSearchSheetViewModel::choose(int index)
{
    // Before the load is done the list is empty, so this refuses every index.
    if (_closed || index < 0 || index >= _messages.size()) {
        return;
    }
    // A further tap before the sheet has closed replaces the choice.
    _chosen = _messages.at(index);
    Q_EMIT closeRequested();
}

void ConversationSearchSheetViewModel::sheetClosed()
{
    if (_closed) {
        return;
    }
    // Set before the signal, so a repeated call returns above and finished is emitted once.
    _closed = true;
    _result = _chosen;
    Q_EMIT finished();
}

QCoro::Task<> showConversationSearchSheet(std::function<void(ConversationSearchSheetViewModel *)> present,
                                          ConversationSearchSource source,
                                          std::function<void(const LocalMessage &)> select, QObject *owner)
{
    auto *sheet = new ConversationSearchSheetViewModel(std::move(source), owner);
    QPointer guard(sheet);
    // Prepared before the sheet is shown, so that the wait already exists if the sheet closes
    // within present.
    auto answer = awaitDialogResult(sheet);
    sheet->start();
    present(sheet);
    const std::optional<LocalMessage> chosen = co_await std::move(answer);
    // The owner may have deleted the sheet during the wait; the guard is then null.
    if (guard) {
        guard->deleteLater();
    }
    if (chosen) {
        select(*chosen);
    }
}
