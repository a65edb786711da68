/*
 * Walks running programs through steps a user would take, by sending commands to an InstanceHost
 * and waiting until the program's own state shows the effect. Inside a step the HostAnswers are
 * chained: once one is not ok, the commands after it are skipped and its error is what gets
 * logged. Callers therefore see just an empty result or false, with the reason in the log. The
 * steps build on each other: onboardBoth runs onboard twice, and send waits with
 * waitUntilComposerFree before it types.
 */
#include "RoadSteps.h"

#include <QDebug>

namespace RoadSteps {

QString onboard(InstanceHost &host, int timeoutMs)
{
    const HostTarget onboarding{QStringLiteral("onboardingScreen")};
    const HostTarget shell{QStringLiteral("appShell")};
    if (const HostAnswer open = host.waitFor(onboarding, QStringLiteral("view"), QStringLiteral("Open"), timeoutMs); !open.ok) {
        qWarning().noquote() << open.error;
        return {};
    }
    if (const HostAnswer created = host.invoke(onboarding, QStringLiteral("createAccount")); !created.ok) {
        qWarning().noquote() << created.error;
        return {};
    }
    if (const HostAnswer home = host.waitFor(shell, QStringLiteral("view"), QStringLiteral("Home"), timeoutMs); !home.ok) {
        qWarning().noquote() << home.error;
        return {};
    }
    return host.get({QStringLiteral("appShell"), QStringLiteral("viewModel.chat")}, QStringLiteral("uin")).value.toString();
}

std::pair<QString, QString> onboardBoth(InstanceHost &a, InstanceHost &b, int timeoutMs)
{
    QString uinA = onboard(a, timeoutMs);
    // B is not tried once A has failed, so an empty uinB stands for either failure and the one
    // test below covers both.
    QString uinB = uinA.isEmpty() ? QString() : onboard(b, timeoutMs);
    if (uinB.isEmpty() || uinA == uinB) {
        return {};
    }
    return {std::move(uinA), std::move(uinB)};
}

bool leavePage(InstanceHost &host, int timeoutMs)
{
    const HostTarget stack{QStringLiteral("rootStack"), QString()};
    // A page still sliding in is not left.
    const HostAnswer still = host.waitFor(stack, QStringLiteral("busy"), false, timeoutMs);
    const HostAnswer before = still.ok ? host.get(stack, QStringLiteral("depth")) : still;
    const HostAnswer back = before.ok ? host.invoke(stack, QStringLiteral("goBack")) : before;
    // The depth was read before going back, so the goal is fixed: from depth 3 it waits for 2. The
    // wait after it lets the slide out finish, or the next step would meet a stack still moving.
    const HostAnswer left = back.ok ? host.waitFor(stack, QStringLiteral("depth"), before.value.toInt() - 1, timeoutMs) : back;
    const HostAnswer settled = left.ok ? host.waitFor(stack, QStringLiteral("busy"), false, timeoutMs) : left;
    if (!settled.ok) {
        qWarning().noquote() << settled.error;
    }
    return settled.ok;
}

bool addContact(InstanceHost &host, const QString &uin, int timeoutMs)
{
    const HostTarget contacts{QStringLiteral("contactsScreen")};
    HostAnswer row = host.click(QStringLiteral("homeTab0"));
    if (row.ok) {
        row = host.waitFor({QStringLiteral("contactsScreen"), QString()}, QStringLiteral("visible"), true, timeoutMs);
    }
    if (row.ok) {
        row = host.invoke(contacts, QStringLiteral("submitInput"), {uin, false});
    }
    if (row.ok) {
        row = host.waitForRow({QStringLiteral("contactsScreen"), QStringLiteral("viewModel.contacts")}, {{QStringLiteral("uin"), uin}},
                              {QStringLiteral("uin")}, false, timeoutMs);
    }
    if (!row.ok) {
        qWarning().noquote() << row.error;
    }
    return row.ok;
}

namespace {

HostTarget composerOf(const QJsonValue &conversationId)
{
    return {QStringLiteral("dialogScreen"), QStringLiteral("composer"), {{QStringLiteral("conversationId"), conversationId}}};
}

} // namespace

bool waitUntilComposerFree(InstanceHost &host, const QJsonValue &conversationId, int timeoutMs)
{
    const HostAnswer free = host.waitFor(composerOf(conversationId), QStringLiteral("sending"), false, timeoutMs);
    if (!free.ok) {
        qWarning().noquote() << free.error;
    }
    return free.ok;
}

bool send(InstanceHost &host, const QJsonValue &conversationId, const QString &text)
{
    if (!waitUntilComposerFree(host, conversationId)) {
        return false;
    }
    const HostTarget composer = composerOf(conversationId);
    HostAnswer step = host.invoke(composer, QStringLiteral("edited"), {text});
    if (step.ok) {
        step = host.invoke(composer, QStringLiteral("send"));
    }
    if (step.ok) {
        step = host.get(composer, QStringLiteral("text"));
        // An accepted send command does not prove that the text went. A composer that still holds
        // text did not take it, so the ok answer is turned into a failure that quotes what is
        // left.
        if (step.ok && !step.value.toString().isEmpty()) {
            step = {false, step.value, QStringLiteral("the composer kept \"%1\"").arg(step.value.toString())};
        }
    }
    if (!step.ok) {
        qWarning().noquote() << step.error;
    }
    return step.ok;
}

} // namespace RoadSteps
