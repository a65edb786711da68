#include "db/LocalContact.h"

QString LocalContact::displayName() const
{
    if (_fields.localDisplayName) {
        const QString local = _fields.localDisplayName->trimmed();
        if (!local.isEmpty()) {
            return local;
        }
    }
    return _fields.serverDisplayName;
}

bool LocalContact::hasLocalDisplayName() const
{
    if (!_fields.localDisplayName) {
        return false;
    }
    const QString local = _fields.localDisplayName->trimmed();
    return !local.isEmpty() && local != _fields.serverDisplayName.trimmed();
}
