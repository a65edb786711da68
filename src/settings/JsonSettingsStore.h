#pragma once

#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "platform/ValueNotifier.h"
#include "settings/JsonSettingsFile.h"
#include "settings/StoragePaths.h"

#include <QCoroTask>
#include <QDir>

#include <exception>

// A settings store: one value held in memory, read from its JSON file in the profile's data root once,
// and written back whole on every change. Readers take the value synchronously; listeners subscribe to
// `notifier()`. `Value` is an immutable record with `toJson()` and a static `fromJson(QJsonObject)`;
// a default-built `Value` is the default setting.
//
// Every write runs synchronously on the event loop and writes the value current at that moment, so
// overlapping saves are ordered and the file always ends with the last value made current.
template<typename Value>
class JsonSettingsStore
{
public:
    using ValueType = Value;

    JsonSettingsStore(const JsonSettingsStore &) = delete;
    JsonSettingsStore &operator=(const JsonSettingsStore &) = delete;

    const Value &current() const { return _notifier.value(); }
    ValueNotifier<Value> &notifier() { return _notifier; }

    // Reads the file the first time; a missing, unreadable or malformed file keeps the current value.
    QCoro::Task<> load()
    {
        if (_loaded) {
            co_return;
        }
        try {
            const QString root = co_await StoragePaths::appDataRootDirectory();
            if (_loaded) {
                co_return;
            }
            if (const auto json = JsonSettingsFile::read(QDir(root).filePath(_fileName))) {
                _notifier.setValue(Value::fromJson(*json));
            }
        } catch (const std::exception &) {
            qCWarning(logStorage).noquote()
                << logLine(QStringLiteral("settingsLoadFailed"),
                           {{QStringLiteral("file"), _fileName},
                            {QStringLiteral("error"), describeException(std::current_exception())}});
        }
        _loaded = true;
    }

    // Makes the value current (listeners hear of it at once), then writes the file. A failed write
    // throws FileSystemException; the value stays current and the previous file stays intact.
    QCoro::Task<> save(Value value)
    {
        _notifier.setValue(std::move(value));
        // From now on the in-memory value wins over the file, even when this write fails.
        _loaded = true;
        const QString root = co_await StoragePaths::appDataRootDirectory();
        JsonSettingsFile::write(QDir(root).filePath(_fileName), current().toJson());
    }

    // Tests only: back to the default value, not loaded, as when the process starts.
    void resetForTesting()
    {
        _loaded = false;
        _notifier.setValue(Value{});
    }

protected:
    explicit JsonSettingsStore(QString fileName) : _fileName(std::move(fileName)) {}
    ~JsonSettingsStore() = default;

private:
    QString _fileName;
    ValueNotifier<Value> _notifier{Value{}};
    bool _loaded = false;
};
