/*
 * Turns a question asked by any coroutine into a popup and hands the user's choice back as an
 * optional number. `ask` takes the newest live slot, lets it build the prompt, files a Completer
 * under the prompt's pointer and suspends on it. The prompt's `answered` signal, its destruction
 * or the slot's own destruction completes that Completer, the last two with an empty result.
 */
#include "ui/home/HostPromptSlot.h"

#include "platform/Log.h"
#include "ui/shell/ViewRegistry.h"

#include <QList>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

// The slots alive, oldest first.
QList<HostPromptSlot *> &slotsAlive()
{
    static QList<HostPromptSlot *> alive;
    return alive;
}

} // namespace

HostPromptSlot::HostPromptSlot(QQuickItem *parent) : QQuickItem(parent)
{
    slotsAlive().append(this);
}

HostPromptSlot::~HostPromptSlot()
{
    // Off the list first, so a question asked while the loop below runs cannot pick this slot.
    slotsAlive().removeOne(this);
    // The open prompts go with the slot, unanswered: each asker takes that as a refusal.
    for (Completer<std::optional<int>> &answer : _waiting) {
        answer.complete(std::nullopt);
    }
}

QCoro::Task<std::optional<int>> HostPromptSlot::ask(QString name, QString peerTitle)
{
    HostPromptSlot *slot = slotsAlive().isEmpty() ? nullptr : slotsAlive().constLast();
    QObject *prompt = slot ? slot->_make(name, peerTitle) : nullptr;
    if (!prompt) {
        co_return std::nullopt;
    }
    Completer<std::optional<int>> answer;
    // Filed before the prompt opens, so an answer given during opening already finds its entry.
    // The hash's copy is completed and the local one awaited, so copies must share their state.
    slot->_waiting.insert(prompt, answer);
    QMetaObject::invokeMethod(prompt, "open");
    co_return co_await answer;
}

QObject *HostPromptSlot::_make(const QString &name, const QString &peerTitle)
{
    const QUrl file = ViewRegistry::instance().url(name);
    QQmlEngine *engine = qmlEngine(this);
    if (file.isEmpty() || !engine) {
        return nullptr;
    }
    QQmlComponent component(engine, file);
    QObject *prompt = component.isReady() ? component.beginCreate(qmlContext(this)) : nullptr;
    if (!prompt) {
        qCWarning(logBootstrap).noquote() << logLine(QStringLiteral("prompt notMade"),
                                                     {{QStringLiteral("name"), name},
                                                      {QStringLiteral("error"), component.errorString()}});
        return nullptr;
    }
    // Before it completes: a popup finds its window through the item that holds it.
    prompt->setParent(this);
    component.setInitialProperties(prompt, {{QStringLiteral("peerTitle"), peerTitle}});
    component.completeCreate();
    // String-based signals are looked up at run time: a prompt without `answered(int)` fails here
    // and is dropped instead of leaving its asker waiting.
    if (!connect(prompt, SIGNAL(answered(int)), this, SLOT(_answered(int)))) {
        delete prompt;
        return nullptr;
    }
    // Gone once closed, whichever way it closed; a prompt that goes before answering answers nothing.
    connect(prompt, SIGNAL(closed()), prompt, SLOT(deleteLater()));
    // An answered prompt has no entry left, so its deletion completes nothing twice.
    connect(prompt, &QObject::destroyed, this, [this](QObject *gone) {
        if (auto waiting = _waiting.find(gone); waiting != _waiting.end()) {
            waiting->complete(std::nullopt);
            _waiting.erase(waiting);
        }
    });
    return prompt;
}

void HostPromptSlot::_answered(int answer)
{
    if (auto waiting = _waiting.find(sender()); waiting != _waiting.end()) {
        waiting->complete(answer);
        _waiting.erase(waiting);
    }
}
