#include <QGuiApplication>

#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "ui/ApplicationRoot.h"
#include "ui/crash/CrashReportingService.h"

namespace {

// Exceptions that escape an event handler end up here instead of ending the process: they become
// crash reports.
class TalvoApplication final : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QGuiApplication::notify(receiver, event);
        } catch (...) {
            const QString what = describeException(std::current_exception());
            qCCritical(logBootstrap).noquote() << logLine(QStringLiteral("uncaughtEventError"), {{QStringLiteral("error"), what}});
            CrashReportingService::instance().recordError(what, QStringLiteral("UncaughtEventError"), std::nullopt,
                                                          QString::fromLatin1(receiver->metaObject()->className()));
            return false;
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    TalvoApplication app(argc, argv);
    QGuiApplication::setApplicationVersion(QStringLiteral(TALVO_VERSION));
    const auto root = ApplicationRoot::build();
    return app.exec();
}
