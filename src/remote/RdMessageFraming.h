#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Text messages of any size over a data channel that refuses messages over 64 KiB (webrtcbin): a
// text whose UTF-8 form is larger goes as consecutive parts {"t": "chunk", "id": message number,
// "i": part index, "n": part count, "d": a slice of the text}, each at most 64 KiB, none splitting
// a character. Peers that know nothing of parts drop them as a message type they do not know.
namespace RdMessageFraming {

inline constexpr qsizetype maxMessageBytes = 65536;
// The largest text the receiving side joins.
inline constexpr qsizetype maxJoinedBytes = 8 * 1024 * 1024;

// The messages that carry a text given in UTF-8: the text itself when it fits, else its parts.
QList<QByteArray> split(const QByteArray &text, quint64 messageId);

// The length of the text's UTF-8 form.
qsizetype utf8Length(QStringView text);

} // namespace RdMessageFraming

// Joins the parts of the messages received on one channel. A part out of sequence (another
// message's part, a wrong index or count) or a join that grows past maxJoinedBytes drops what was
// joined so far; so does any other message arriving between parts, and a part whose numbers are
// not whole numbers within range.
class RdMessageAssembler
{
public:
    // The whole message that a received text completes: the text itself when it is not a part,
    // the joined text after its last part, none otherwise.
    std::optional<QString> accept(const QString &text);
    // Whether the last text accepted made the join grow past maxJoinedBytes.
    bool droppedTooLarge() const { return _droppedTooLarge; }
    // The channel closed: what was joined is dropped.
    void reset();

private:
    std::optional<quint64> _messageId;
    qsizetype _nextIndex = 0;
    qsizetype _count = 0;
    qsizetype _bytes = 0;
    QString _joined;
    bool _droppedTooLarge = false;
};
