#pragma once

#include "platform/Completer.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// Waits for the answer of a dialog (start waiting before the dialog is shown) that the caller's page shows for `model`: the model's result
// when it emits finished(), none when the model goes away first (the page closed). The model
// holds `std::optional<Result> result() const` and a `finished()` signal.
template<typename Model>
QCoro::Task<std::optional<typename Model::Result>> awaitDialogResult(Model *model)
{
    using Answer = std::optional<typename Model::Result>;
    Completer<Answer> done;
    QObject::connect(model, &Model::finished, model, [done, model]() mutable { done.complete(model->result()); });
    QObject::connect(model, &QObject::destroyed, [done]() mutable { done.complete(std::nullopt); });
    co_return co_await done;
}
