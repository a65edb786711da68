/*
 * Picks the text for a failed call action by the type of the exception, and for a busy refusal by
 * the wording of the server's message.
 */
#include "ui/home/CallErrorText.h"

#include "platform/AsyncTask.h"
#include "protocol/TalvoProtocolException.h"

#include <QCoreApplication>

namespace CallErrorText {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("CallErrorText", text); }

constexpr int busy = 18;

QString describeBusy(const QString &message)
{
    // Looks for the sentence anywhere in the message, so text around it does no harm; unknown
    // wording falls through to the general line.
    if (message.contains(QStringLiteral("You are already in another call."))) {
        return alreadyInCall();
    }
    if (message.contains(QStringLiteral("The other user is already in another call."))) {
        return tr("The other user is already in another call.");
    }
    return tr("One of the users is already in another call.");
}

} // namespace

QString alreadyInCall()
{
    return tr("You already have an active call.");
}

QString describe(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type behind the pointer is found; error must not be null.
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &refusal) {
        return refusal.code() == busy ? describeBusy(refusal.message()) : refusal.message();
    } catch (...) {
        return describeException(std::current_exception());
    }
}

} // namespace CallErrorText
