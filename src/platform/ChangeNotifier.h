#pragma once

#include <QObject>

// The signal half of ValueNotifier: templates cannot declare signals themselves.
class ChangeNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};
