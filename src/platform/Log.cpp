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

namespace {

// Whether a character could end the line, move the cursor or reorder what a reader of the log sees.
bool needsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e)
           || (c >= 0x2066 && c <= 0x2069);
}

// Server and peer texts reach log lines: each stays on its one line and shows its control characters
// as escapes, so that no text can forge a line of its own. The backslash is doubled to keep this
// reversible.
void appendEscaped(QString &line, const QString &text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'\\': line += QLatin1String("\\\\"); continue;
        case u'\n': line += QLatin1String("\\n"); continue;
        case u'\r': line += QLatin1String("\\r"); continue;
        case u'\t': line += QLatin1String("\\t"); continue;
        default: break;
        }
        if (!needsEscape(c)) {
            line += ch;
        } else if (c <= 0xff) {
            line += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else {
            line += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
    }
}

} // namespace

QString logText(const QString &text)
{
    QString escaped;
    appendEscaped(escaped, text);
    return escaped;
}

QString logLine(const QString &event, std::initializer_list<LogField> fields)
{
    QString line;
    appendEscaped(line, event);
    for (const auto &[name, value] : fields) {
        line += QLatin1Char(' ');
        appendEscaped(line, name);
        line += QLatin1Char('=');
        appendEscaped(line, value.toString());
    }
    return line;
}
