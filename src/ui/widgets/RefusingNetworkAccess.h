#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

// The QML engines' network access: every request is refused, so that nothing a message carries
// (an image link, a thumbnail) is fetched by Qt's own loader, which checks no address. Pictures
// from the network come only through the program's guarded loaders. Local files and resources
// are not network requests and load as usual.
class RefusingNetworkAccessFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;

    // How many requests the engines' managers have refused in this process.
    static int refusedCount();
};
