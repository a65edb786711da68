/*
 * Shows a QML layer over a window and suspends the caller until the layer reports a choice or is
 * destroyed. The result travels from a QML signal through a small receiver object into a completer
 * that the coroutine awaits. Afterwards the layer is deleted and keyboard focus returns to the
 * item that had it, if that item can still take it.
 */
#include "ui/message/MessageActionOverlay.h"

#include "platform/Completer.h"
#include "ui/message/MessageMediaSource.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Turns the overlay's one `finished` signal, or its disappearance, into the awaited result.
class OverlayOutcome : public QObject
{
    Q_OBJECT

public:
    Completer<std::optional<MessageActionResult>> result;

public Q_SLOTS:
    // A non-empty reaction wins over the action number; with no reaction, a negative action means
    // dismissed. So (2, "") gives an action and (-1, "") gives none.
    void finished(int action, const QString &reaction)
    {
        if (!reaction.isEmpty()) {
            result.complete(MessageActionResult::ofReaction(reaction));
        } else if (action >= 0) {
            result.complete(MessageActionResult::ofAction(MessageAction::Value(action)));
        } else {
            result.complete(std::nullopt);
        }
    }
    void gone() { result.complete(std::nullopt); }
};

} // namespace

QCoro::Task<std::optional<MessageActionResult>> showMessageActionOverlay(QQuickItem *host, QList<ActionItem> actions,
                                                                         MessageBubbleData bubble,
                                                                         MessageActionOverlayLook look)
{
    // An item created outside QML has no engine, and one outside a scene has no window; both end
    // at once with no result.
    QQmlEngine *engine = host ? qmlEngine(host) : nullptr;
    if (!engine || !host->window()) {
        co_return std::nullopt;
    }
    QVariantList actionList;
    for (const ActionItem &action : actions) {
        actionList.append(QVariant::fromValue(action));
    }
    QVariantMap properties{{QStringLiteral("actions"), actionList},
                           {QStringLiteral("reactions"), quickReactions()},
                           {QStringLiteral("bubble"), QVariant::fromValue(bubble.overlayCopy())},
                           {QStringLiteral("topInset"), look.topInset},
                           {QStringLiteral("bottomInset"), look.bottomInset}};
    // The optional objects are passed only when set, so that a null does not replace the default
    // the QML side declares.
    if (look.style) {
        properties.insert(QStringLiteral("style"), QVariant::fromValue(look.style));
    }
    if (look.texts) {
        properties.insert(QStringLiteral("texts"), QVariant::fromValue(look.texts));
    }
    if (look.mediaSource) {
        properties.insert(QStringLiteral("mediaSource"), QVariant::fromValue<QObject *>(look.mediaSource));
    }

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Talvo/Message/MessageActionOverlay.qml")));
    // Creation yields null on a QML error or when the root is not an item. The guarded pointer
    // matters later, since the layer may be destroyed while the coroutine is suspended.
    QPointer<QQuickItem> overlay(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
    if (!overlay) {
        qWarning().noquote() << component.errorString();
        co_return std::nullopt;
    }
    const QPointer<QQuickWindow> window = host->window();
    // What had the keyboard gets it back when the layer goes: the layer takes the window's focus, and
    // nothing would hold it once the layer is gone.
    const QPointer<QQuickItem> opener = window->activeFocusItem();
    // Read before the layer takes focus, because the property changes as soon as focus moves. An
    // item without this property counts as showing no ring.
    const bool openerShowedRing = opener && opener->property("visualFocus").toBool();
    const QPointer<QQuickItem> layer = window->contentItem();
    overlay->setParentItem(layer);
    // The size is copied once here, not bound to the window's content item.
    overlay->setSize(layer->size());
    overlay->setZ(1e6);
    overlay->forceActiveFocus();

    OverlayOutcome outcome;
    // The signal is declared in QML and has no C++ member to point to, hence the string-based
    // connection; its argument types must match the slot's exactly.
    QObject::connect(overlay, SIGNAL(finished(int,QString)), &outcome, SLOT(finished(int,QString)));
    QObject::connect(overlay, &QObject::destroyed, &outcome, &OverlayOutcome::gone);
    const std::optional<MessageActionResult> result = co_await outcome.result;
    if (overlay) {
        delete overlay.data();
    }
    // The window or the opener may have gone, been hidden or disabled, or moved to another window
    // during the wait; focus is then left alone.
    if (window && opener && opener != layer && opener->isVisible() && opener->isEnabled() && opener->window() == window) {
        // As it had it: a ring shown around the opener before shows again.
        opener->forceActiveFocus(openerShowedRing ? Qt::TabFocusReason : Qt::PopupFocusReason);
    }
    co_return result;
}

#include "MessageActionOverlay.moc"
