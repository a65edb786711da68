/*
 * Reads QML sources as plain text and checks that the elements showing the listed texts set
 * `textFormat: Text.PlainText` themselves. Each data row names a source and the exact expression
 * behind `text: `; the check finds that binding, takes the text of the element around it and looks
 * for the format there. No QML is loaded, so the expressions must match the sources letter for
 * letter, and rewording a binding means changing its row.
 */
#include "support/TestRegistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The element around `at` (the text of its own level, nested elements left out), or empty when
// `at` is at the top level.
QString enclosingElement(const QString &source, qsizetype at)
{
    qsizetype open = -1;
    // Walks back from `at` and skips closed siblings: a `}` raises the depth and its `{` lowers it
    // again. In `A { B { } text: x }` the walk passes B's `}` (depth 1) and B's `{` (back to 0);
    // the next `{`, met at depth 0, opens A.
    for (qsizetype i = at, depth = 0; i >= 0 && open < 0; --i) {
        if (source.at(i) == u'}') {
            ++depth;
        } else if (source.at(i) == u'{' && depth-- == 0) {
            open = i;
        }
    }
    if (open < 0) {
        return {};
    }
    QString own;
    // Goes forward from the opening brace to the `}` met at depth 0, which ends the element. A
    // format set inside a child sits at depth 1 or deeper and is left out, so it cannot pass for
    // the parent's.
    for (qsizetype i = open + 1, depth = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'{') {
            ++depth;
        } else if (c == u'}' && depth-- == 0) {
            break;
        } else if (depth == 0) {
            own.append(c);
        }
    }
    return own;
}

} // namespace

// Texts other people choose (names, titles, file names, what they wrote) are drawn as plain text
// wherever a screen shows them: as rich text they could restyle the screen or make it load
// pictures from anywhere.
class TestPeerTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawnAsPlainText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("binding");
        const auto row = [](const char *file, const char *binding) {
            // One file has several rows, so the tag joins file and binding to tell them apart.
            // Both go in with one `arg` call, so the `%1` inside the screen-viewing binding stays
            // as it is.
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(file), QLatin1String(binding))))
                << QString::fromLatin1(file) << QString::fromLatin1(binding);
        };
        row("settings/ContactRow.qml", "row.contact.name");
        row("settings/ContactRow.qml", "row.contact.subtitle");
        row("settings/PolicyPickerSheet.qml", "sheet.contact.name");
        row("settings/LinkedDevicesScreen.qml", "row.modelData.name");
        row("settings/LinkedDevicesScreen.qml", "row.modelData.isCurrent ? AppLocalizations.thisDevice : row.modelData.platform");
        row("settings/SettingsPageHeader.qml", "bar.title");
        row("settings/SettingsScreen.qml", "screen.model.headerText");
        row("settings/SettingsScreen.qml", "\"@\" + screen.model.username");
        row("conversation/ConversationHeader.qml", "header.model.headerTitle");
        row("conversation/Composer.qml", "root.composer.bannerSender");
        row("conversation/Composer.qml", "root.composer.bannerSnippet");
        row("conversation/PendingOutboxDialog.qml", "root.model.text");
        row("conversation/SelectableConversationDialog.qml", "modelData.title");
        row("conversation/SelectableConversationDialog.qml", "modelData.subtitle");
        // The kind number tells the title bindings of this file apart, so the row holds the whole
        // conditional. `root.card.title` alone would not match, as the expression has to start
        // right behind `text: `.
        row("conversation/HistoryCard.qml", "root.kind === 4 ? root.card.title : \"\"");
        row("conversation/HistoryCard.qml", "root.kind === 1 ? root.card.title : \"\"");
        row("conversation/HistoryCard.qml", "root.kind === 1 ? root.card.hint : \"\"");
        row("conversation/HistoryCard.qml", "root.kind === 2 ? root.card.title : \"\"");
        row("conversation/HistoryCard.qml", "root.kind === 2 ? root.card.description : \"\"");
        row("conversation/HistoryCard.qml", "root.kind === 2 ? root.card.owner : \"\"");
        row("conversation/HistoryCard.qml", "root.kind === 2 ? root.card.assignee : \"\"");
        row("conversation/HistoryCard.qml", "root.kind === 3 ? root.card.text : \"\"");
        row("tasks/TasksScreen.qml", "screen.viewModel.title");
        row("info/UserProfileScreen.qml", "page.viewModel.displayName");
        row("info/UserProfileScreen.qml", "rename.serverName");
        row("chatlist/GlobalSearchResults.qml", "entry.model.title");
        row("widgets/ConversationSearchSheet.qml", "row.modelData.text");
        row("remote/RemoteDesktopToolbar.qml", "toolbar.model.peerName");
        row("remote/RemoteDesktopWindowShell.qml", "shell.model.peerName");
        row("remote/RemoteDesktopPrompt.qml", "prompt.heading");
        row("remote/RemoteDesktopPrompt.qml", "prompt.message");
        row("remote/RemoteDesktopHostBanner.qml", "qsTr(\"%1 is viewing your screen\").arg(banner.peerTitle)");
        row("remotefiles/RdFilePane.qml", "pane.location");
        row("remotefiles/RdFilePane.qml", "pane.error");
        row("remotefiles/RdFilePane.qml", "row.name");
        row("remotefiles/RemoteDesktopFileManagerDialog.qml", "body.vm.bannerTitle");
        row("remotefiles/RemoteDesktopFileManagerDialog.qml", "body.vm.bannerMessage");
        row("remotefiles/RemoteDesktopFileManagerDialog.qml", "body.vm.conflictText");
        row("remotefiles/RemoteDesktopFileManagerDialog.qml", "modelData.name");
        row("remotefiles/RemoteDesktopFileManagerDialog.qml", "modelData.target");
    }

    void drawnAsPlainText()
    {
        QFETCH(QString, file);
        QFETCH(QString, binding);
        QFile qml(QStringLiteral(TALVO_UI_SOURCE "/") + file);
        QVERIFY2(qml.open(QIODevice::ReadOnly), qPrintable(qml.fileName()));
        // The pattern below escapes the binding, so its dots, question marks and brackets are
        // literal. It refuses a word character or a dot before `text` and wants a line end or `;`
        // behind the binding: `row.name` is not found in `row.name + x`.
        const QString source = QString::fromUtf8(qml.readAll());
        // An item's own text property (not, say, a tool tip's), ending its line or its statement.
        const QRegularExpression property(QStringLiteral("(?<![\\w.])text: ") + QRegularExpression::escape(binding)
                                          + QStringLiteral("(?=\n|;)"));
        qsizetype at = -1;
        int found = 0;
        for (QRegularExpressionMatchIterator matches = property.globalMatch(source); matches.hasNext(); ++found) {
            at = matches.next().capturedStart();
        }
        // A second match would leave `at` on the last one and the others unchecked, so exactly one
        // is asked for. None means that the binding was reworded or moved.
        QCOMPARE(found, 1);
        QVERIFY2(at >= 0, "the binding is not in the file");
        QVERIFY(enclosingElement(source, at).contains(QStringLiteral("textFormat: Text.PlainText")));
    }
};

TALVO_TEST_GUILESS_MAIN(TestPeerTexts)
#include "tst_peertexts.moc"
