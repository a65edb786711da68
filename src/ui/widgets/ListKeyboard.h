#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A ListView that takes the keyboard as a list on a desktop does, switched on with
// `ListKeyboard.enabled: true`: the list is one stop of the Tab chain (while it has rows) and,
// reached, puts the keyboard on its current row; Up and Down move it to the row before or after
// (as drawn: a list laid out from the bottom goes up towards its later rows), scrolling it into
// view; Return or Enter acts on the row as a tap does (its button is clicked). What else a row does
// with keys (Space, the Menu key for its actions) stays the row's own. Printable text typed while
// the list or a row has the keyboard goes to the list's `typingTarget` when it has one (a chat's
// messages send it to the composer), which takes the keyboard with it.
// A row takes the keyboard through its first visible, enabled button, or an item that answers a
// long press (a message bubble); a row without one (a heading, a day, a card that only informs) is
// passed over. The row is given the keyboard as Tab gives it, so that the focus ring shows where it
// is. A row that opens a page over the list (a conversation) can ask for the keyboard back: when
// the list shows again, the row takes it, ring and all, wherever the model moved it meanwhile.
// UI thread only.
class ListKeyboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ListKeyboard is an attached property of a ListView.")
    QML_ATTACHED(ListKeyboard)

    // Whether the list takes the keyboard so; off (the default), the list is left as it is.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // Where printable text typed in the list goes; none (the default) leaves such keys to the list.
    Q_PROPERTY(QQuickItem *typingTarget READ typingTarget WRITE setTypingTarget NOTIFY typingTargetChanged)

public:
    explicit ListKeyboard(QObject *parent = nullptr);
    static ListKeyboard *qmlAttachedProperties(QObject *object);

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    QQuickItem *typingTarget() const { return _typingTarget; }
    void setTypingTarget(QQuickItem *target);

    // The row (of a list over an item model) takes the keyboard the next time the list shows, as
    // Tab gives it; forgotten when the row goes first. Called as the row opens what hides the list.
    Q_INVOKABLE void returnTo(int row);

Q_SIGNALS:
    void enabledChanged();
    void typingTargetChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void _updateTabStop();

private:
    // The list just took the keyboard: it goes on to the current row, or the nearest that takes it.
    void _settle();
    // Moves the keyboard `step` rows on from the current row, passing over rows without a control;
    // false when there is none that way.
    bool _move(int step);
    void _focusRow(int row, QQuickItem *control);
    void _visibilityChanged();
    // The list shows again: the row waiting for the keyboard takes it.
    void _giveBack();
    // The row's item, made first (by scrolling to it) when it is out of view.
    QQuickItem *_rowItem(int row) const;
    int _count() const;
    int _currentIndex() const;
    // Hands a key press that types text to the typing target; false when it is not one or there is
    // none to take it.
    bool _redirectTyping(const QKeyEvent *key);

    QPointer<QQuickItem> _view;
    QPointer<QQuickItem> _typingTarget;
    QPersistentModelIndex _returnRow;
    bool _enabled = false;
};
