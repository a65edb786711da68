#include "models/LocalTranscriptionModelPaths.h"

#include "platform/FormatException.h"
#include "platform/JsonFields.h"

namespace {

// One recogniser runs both families; the label names the family and the recogniser.
const QString engineName = QStringLiteral("sherpa_onnx");

} // namespace

LocalTranscriptionModelPaths LocalTranscriptionModelPaths::forTransducer(TransducerModelPaths paths)
{
    return {std::nullopt, std::move(paths), QStringLiteral("zipformer_ru/") + engineName};
}

LocalTranscriptionModelPaths LocalTranscriptionModelPaths::forMoonshine(MoonshineModelPaths paths)
{
    return {std::move(paths), std::nullopt, QStringLiteral("moonshine/") + engineName};
}

QJsonObject LocalTranscriptionModelPaths::toJson() const
{
    QJsonObject json{{"engineLabel", engineLabel}};
    if (moonshine) {
        json.insert(QStringLiteral("moonshine"), moonshine->toJson());
    }
    if (transducer) {
        json.insert(QStringLiteral("transducer"), transducer->toJson());
    }
    return json;
}

LocalTranscriptionModelPaths LocalTranscriptionModelPaths::fromJson(const QJsonObject &json)
{
    const bool hasMoonshine = json.contains(QStringLiteral("moonshine"));
    const bool hasTransducer = json.contains(QStringLiteral("transducer"));
    if (hasMoonshine == hasTransducer) {
        throw FormatException(QStringLiteral("A model set names exactly one model family."));
    }
    LocalTranscriptionModelPaths paths;
    paths.engineLabel = JsonFields::requiredString(json, QStringLiteral("engineLabel"));
    if (hasMoonshine) {
        paths.moonshine = MoonshineModelPaths::fromJson(JsonFields::requiredObject(json, QStringLiteral("moonshine")));
    } else {
        paths.transducer = TransducerModelPaths::fromJson(JsonFields::requiredObject(json, QStringLiteral("transducer")));
    }
    return paths;
}
