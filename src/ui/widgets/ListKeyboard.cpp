#include "ListKeyboard.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace {

// A value of one of the view's enumerations, by name (the view's class is not public).
int enumValue(const QObject *view, const char *enumeration, const char *key)
{
    const QMetaObject *meta = view->metaObject();
    return meta->enumerator(meta->indexOfEnumerator(enumeration)).keyToValue(key);
}

void positionAt(QQuickItem *view, int row)
{
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row),
                              Q_ARG(int, enumValue(view, "PositionMode", "Contain")));
}

bool isButton(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton");
}

bool takesKeyboard(const QQuickItem *item)
{
    return isButton(item) || item->metaObject()->indexOfSignal("longPressed()") >= 0;
}

// Depth first, children in the order they are drawn; hidden and disabled parts are skipped whole.
QQuickItem *firstTakingKeyboard(QQuickItem *item)
{
    if (!item->isVisible() || !item->isEnabled()) {
        return nullptr;
    }
    if (takesKeyboard(item)) {
        return item;
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = firstTakingKeyboard(child)) {
            return found;
        }
    }
    return nullptr;
}

// The item of the row that takes the keyboard: the row's first visible, enabled button or item
// that answers a long press, searched in the order the row is drawn; null when it has none.
QQuickItem *rowControl(QQuickItem *row)
{
    return row ? firstTakingKeyboard(row) : nullptr;
}

// Whether the key press types text: printable characters, with no modifier that makes it a
// shortcut (Shift and AltGr still type).
bool typesText(const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = key->text();
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

bool isInside(const QQuickItem *item, const QQuickItem *ancestor)
{
    for (; item; item = item->parentItem()) {
        if (item == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

ListKeyboard::ListKeyboard(QObject *parent) : QObject(parent), _view(qobject_cast<QQuickItem *>(parent)) {}

ListKeyboard *ListKeyboard::qmlAttachedProperties(QObject *object)
{
    return new ListKeyboard(object);
}

void ListKeyboard::setEnabled(bool enabled)
{
    if (_enabled == enabled || !_view) {
        return;
    }
    _enabled = enabled;
    if (enabled) {
        _view->installEventFilter(this);
        connect(_view, SIGNAL(countChanged()), this, SLOT(_updateTabStop()));
        connect(_view, &QQuickItem::visibleChanged, this, &ListKeyboard::_visibilityChanged);
        connect(_view, &QQuickItem::activeFocusChanged, this, [this](bool has) {
            // Not inside the focus change itself: the row is focused once it has ended.
            if (has) {
                QMetaObject::invokeMethod(this, &ListKeyboard::_settle, Qt::QueuedConnection);
            }
        });
    } else {
        _view->removeEventFilter(this);
        disconnect(_view, nullptr, this, nullptr);
    }
    _updateTabStop();
    Q_EMIT enabledChanged();
}

void ListKeyboard::setTypingTarget(QQuickItem *target)
{
    if (_typingTarget == target) {
        return;
    }
    _typingTarget = target;
    Q_EMIT typingTargetChanged();
}

void ListKeyboard::returnTo(int row)
{
    const auto *model = qobject_cast<const QAbstractItemModel *>(_view ? _view->property("model").value<QObject *>() : nullptr);
    _returnRow = model && _enabled ? QPersistentModelIndex(model->index(row, 0)) : QPersistentModelIndex();
}

void ListKeyboard::_visibilityChanged()
{
    // Not inside the change itself: a page stack gives the page it shows again the keyboard right
    // after it showed it.
    if (_view->isVisible() && _returnRow.isValid()) {
        QMetaObject::invokeMethod(this, &ListKeyboard::_giveBack, Qt::QueuedConnection);
    }
}

void ListKeyboard::_giveBack()
{
    const QPersistentModelIndex row = std::exchange(_returnRow, QPersistentModelIndex());
    if (!_view || !_view->isVisible() || !row.isValid()) {
        return;
    }
    if (QQuickItem *control = rowControl(_rowItem(row.row()))) {
        _focusRow(row.row(), control);
    }
}

void ListKeyboard::_updateTabStop()
{
    // An empty list would be a stop that shows nothing.
    _view->setActiveFocusOnTab(_enabled && _count() > 0);
}

int ListKeyboard::_count() const
{
    return _view->property("count").toInt();
}

int ListKeyboard::_currentIndex() const
{
    return _view->property("currentIndex").toInt();
}

QQuickItem *ListKeyboard::_rowItem(int row) const
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    if (!item) {
        positionAt(_view, row);
        QMetaObject::invokeMethod(_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    }
    return item;
}

void ListKeyboard::_settle()
{
    if (!_view || !_view->hasActiveFocus()) {
        return;
    }
    const int current = _currentIndex();
    if (QQuickItem *control = rowControl(_rowItem(current))) {
        if (_view->window() && _view->window()->activeFocusItem() != control) {
            _focusRow(current, control);
        }
        return;
    }
    // The current row takes no keyboard (a heading, or none is current yet): the nearest that does.
    if (!_move(1)) {
        _move(-1);
    }
}

bool ListKeyboard::_move(int step)
{
    const int count = _count();
    for (int row = _currentIndex() + step; row >= 0 && row < count; row += step) {
        if (QQuickItem *control = rowControl(_rowItem(row))) {
            _focusRow(row, control);
            return true;
        }
    }
    return false;
}

void ListKeyboard::_focusRow(int row, QQuickItem *control)
{
    // The view gives its current row's item the focus as it sees fit, for no reason a ring would
    // show: the control takes it again, as Tab gives it.
    _view->setProperty("currentIndex", row);
    if (control->hasFocus()) {
        control->setFocus(false);
    }
    control->forceActiveFocus(Qt::TabFocusReason);
    positionAt(_view, row);
}

bool ListKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _view || event->type() != QEvent::KeyPress) {
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (_redirectTyping(key)) {
        return true;
    }
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool fromBottom = _view->property("verticalLayoutDirection").toInt()
                                == enumValue(_view, "VerticalLayoutDirection", "BottomToTop");
        const bool later = (key->key() == Qt::Key_Down) != fromBottom;
        _move(later ? 1 : -1);
        // Taken even at either end: the view's own stepping would land on rows without a control.
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (key->isAutoRepeat()) {
            return true;
        }
        QQuickItem *focused = _view->window() ? _view->window()->activeFocusItem() : nullptr;
        QQuickItem *target = focused && isButton(focused) ? focused : rowControl(_view->property("currentItem").value<QQuickItem *>());
        if (!target || !isButton(target)) {
            return false;
        }
        // What a tap on the row does.
        QMetaObject::invokeMethod(target, "clicked");
        return true;
    }
    default:
        return false;
    }
}

bool ListKeyboard::_redirectTyping(const QKeyEvent *key)
{
    QQuickWindow *window = _view->window();
    if (!_typingTarget || !window || !_typingTarget->isVisible() || !_typingTarget->isEnabled() || !typesText(key)) {
        return false;
    }
    _typingTarget->forceActiveFocus();
    // Only once the keyboard has left the list: the key would come back here otherwise.
    QQuickItem *focused = window->activeFocusItem();
    if (!focused || isInside(focused, _view)) {
        return false;
    }
    QKeyEvent typed(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                    key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(window, &typed);
    return true;
}
