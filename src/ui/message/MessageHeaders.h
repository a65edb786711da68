#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The reply header of a bubble: who wrote the quoted message and an excerpt of it. Immutable.
class MessageReplyPreviewData
{
    Q_GADGET
    QML_VALUE_TYPE(messageReplyPreviewData)

    // "Me", a contact name, "UIN …", the conversation's title or "#<id>".
    Q_PROPERTY(QString authorLabel READ authorLabel CONSTANT)
    // One line of the quoted text, or what kind of message it was.
    Q_PROPERTY(QString excerpt READ excerpt CONSTANT)
    // The quoted message is the user's own (accent in the primary colour).
    Q_PROPERTY(bool isOwn READ isOwn CONSTANT)

public:
    struct Fields
    {
        QString authorLabel{};
        QString excerpt{};
        bool isOwn = false;

        bool operator==(const Fields &) const = default;
    };

    MessageReplyPreviewData() = default;
    explicit MessageReplyPreviewData(Fields fields) : _fields(std::move(fields)) {}

    const QString &authorLabel() const { return _fields.authorLabel; }
    const QString &excerpt() const { return _fields.excerpt; }
    bool isOwn() const { return _fields.isOwn; }

    bool operator==(const MessageReplyPreviewData &) const = default;

private:
    Fields _fields;
};

// The forward header of a bubble: the first author and the conversation it came from. Immutable;
// absent parts are empty texts for the view (a kind of -1 when no source avatar is drawn).
class MessageForwardHeaderData
{
    Q_GADGET
    QML_VALUE_TYPE(messageForwardHeaderData)

    // The forwarded message's author; empty when unknown.
    Q_PROPERTY(QString authorLabel READ authorLabelText CONSTANT)
    // "Forwarded from" when the source conversation is known.
    Q_PROPERTY(QString prefix READ prefixText CONSTANT)
    // The source conversation's title, or "Forwarded" when neither title nor author is known.
    Q_PROPERTY(QString sourceName READ sourceNameText CONSTANT)
    // AppAvatarKind of the source (group or channel), -1 for none.
    Q_PROPERTY(int sourceAvatarKind READ sourceAvatarKindValue CONSTANT)
    Q_PROPERTY(QString sourceAvatarPath READ sourceAvatarPathText CONSTANT)
    // Taps on the author and the source lead somewhere (the screen's signals fire).
    Q_PROPERTY(bool authorTappable READ authorTappable CONSTANT)
    Q_PROPERTY(bool sourceTappable READ sourceTappable CONSTANT)

public:
    struct Fields
    {
        std::optional<QString> authorLabel{};
        std::optional<QString> prefix{};
        std::optional<QString> sourceName{};
        std::optional<int> sourceAvatarKind{};
        std::optional<QString> sourceAvatarPath{};
        bool authorTappable = false;
        bool sourceTappable = false;

        bool operator==(const Fields &) const = default;
    };

    MessageForwardHeaderData() = default;
    explicit MessageForwardHeaderData(Fields fields) : _fields(std::move(fields)) {}

    const Fields &fields() const { return _fields; }
    QString authorLabelText() const { return _fields.authorLabel.value_or(QString()); }
    QString prefixText() const { return _fields.prefix.value_or(QString()); }
    QString sourceNameText() const { return _fields.sourceName.value_or(QString()); }
    int sourceAvatarKindValue() const { return _fields.sourceAvatarKind.value_or(-1); }
    QString sourceAvatarPathText() const { return _fields.sourceAvatarPath.value_or(QString()); }
    bool authorTappable() const { return _fields.authorTappable && _fields.authorLabel.has_value(); }
    bool sourceTappable() const { return _fields.sourceTappable; }

    bool operator==(const MessageForwardHeaderData &) const = default;

private:
    Fields _fields;
};

Q_DECLARE_METATYPE(MessageReplyPreviewData)
Q_DECLARE_METATYPE(MessageForwardHeaderData)
