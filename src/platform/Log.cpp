#include "platform/Log.h"

Q_LOGGING_CATEGORY(logBootstrap, "talvo.bootstrap")
Q_LOGGING_CATEGORY(logChat, "talvo.chat")
Q_LOGGING_CATEGORY(logCall, "talvo.call")
Q_LOGGING_CATEGORY(logE2e, "talvo.e2e")
Q_LOGGING_CATEGORY(logMedia, "talvo.media")
Q_LOGGING_CATEGORY(logGroupCall, "talvo.groupcall")
Q_LOGGING_CATEGORY(logRd, "talvo.rd")
Q_LOGGING_CATEGORY(logRdWindow, "talvo.rd.window")
Q_LOGGING_CATEGORY(logSound, "talvo.sound")
Q_LOGGING_CATEGORY(logCrash, "talvo.crash")
Q_LOGGING_CATEGORY(logAutomation, "talvo.automation")
Q_LOGGING_CATEGORY(logStorage, "talvo.storage")

QString logLine(const QString &event, std::initializer_list<LogField> fields)
{
    QString line = event;
    for (const auto &[name, value] : fields) {
        line += QLatin1Char(' ') + name + QLatin1Char('=') + value.toString();
    }
    return line;
}
