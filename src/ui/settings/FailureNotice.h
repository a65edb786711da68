#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Waits for an action a page does not otherwise wait for (a settings write, say) and hands its
// failure's text to `tell`, unless the page went meanwhile. A failure is never silent.
QCoro::Task<> tellFailure(QCoro::Task<> action, QPointer<QObject> page, std::function<void(const QString &)> tell);
