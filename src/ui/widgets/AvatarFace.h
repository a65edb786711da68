#pragma once

#include "ui/widgets/AppAvatarKind.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The face of an avatar without a picture, bound by AppAvatar.qml: colour, initial and icon follow
// the name and kind given.
class AvatarFace : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The name as given (not trimmed): source of the colour and the initial.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // An AppAvatarKind value.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY changed)
    // The background colour under the initial, icon or picture.
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    // The letter shown for a person or group.
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    // The Material Icons glyph of a channel, saved messages or bot; empty otherwise.
    Q_PROPERTY(QString iconGlyph READ iconGlyph NOTIFY changed)

public:
    using QObject::QObject;

    QString name() const { return _name; }
    void setName(const QString &name);
    int kind() const { return _kind; }
    void setKind(int kind);
    QColor color() const;
    QString initial() const;
    QString iconGlyph() const;

Q_SIGNALS:
    void changed();

private:
    AppAvatarKind::Value kindValue() const;

    QString _name;
    int _kind = AppAvatarKind::Person;
};
