#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

struct sqlite3;

// A plain SQLite connection for tests: to build files by hand, look at what the store wrote,
// and hold locks as another process would.
class RawSqlite
{
public:
    explicit RawSqlite(const QString &path);
    ~RawSqlite();
    RawSqlite(const RawSqlite &) = delete;
    RawSqlite &operator=(const RawSqlite &) = delete;

    // Runs statements; throws std::runtime_error with SQLite's message on failure.
    void exec(const QString &sql);
    // Every row of a query, each as the list of its column values (null, qint64, double, QString, QByteArray).
    QList<QVariantList> rows(const QString &sql, const QVariantList &bindings = {});
    // The first column of the first row.
    QVariant value(const QString &sql, const QVariantList &bindings = {});

    sqlite3 *handle() const { return _db; }

private:
    sqlite3 *_db = nullptr;
};
