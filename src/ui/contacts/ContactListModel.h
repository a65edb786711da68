/*
 * Defines one contact's display data and the list model that offers it to QML, one role per field.
 * The view model fills complete rows; the model itself computes nothing.
 */
#pragma once

#include "ui/chatlist/KeyedRowsModel.h"
#include "ui/widgets/AppAvatarKind.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of the contacts screen.
struct ContactRow
{
    QString uin;
    QString title;
    QString subtitle;
    bool online = false;
    bool privateNote = false;
    AppAvatarKind::Value avatarKind = AppAvatarKind::Person;
    QString avatarPath;

    // The UIN identifies a row, so a renamed contact keeps its key.
    QString key() const { return uin; }
    // Compares all fields, so a change in one of them makes two rows unequal.
    bool operator==(const ContactRow &) const = default;
};

// The shown contacts, keyed by UIN.
class ContactListModel : public KeyedRowsModel<ContactRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the contacts screen")

public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles.
    enum Role { UinRole = Qt::UserRole + 1, TitleRole, SubtitleRole, OnlineRole, PrivateNoteRole, AvatarKindRole, AvatarPathRole };

    using KeyedRowsModel::KeyedRowsModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
