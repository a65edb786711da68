/*
 * Builds the file set of one speech model and carries it to and from JSON. Each factory fills one
 * family and derives the engine label from it. toJson writes just the family that is set, and
 * fromJson refuses an object with both or neither before it reads any path.
 */
#include "transcription/LocalTranscriptionModelPaths.h"

#include "platform/FormatException.h"
#include "platform/JsonFieldReader.h"

namespace {

// One recogniser runs both families; the label names the family and the recogniser.
const QString engineName = QStringLiteral("sherpa_onnx");

} // namespace

LocalTranscriptionModelPaths LocalTranscriptionModelPaths::forTransducer(TransducerModelPaths paths)
{
    // The values follow the field order of the struct, Moonshine first, so the empty slot leads
    // here. The label becomes "zipformer_ru/sherpa_onnx".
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
    const JsonFieldReader read(json, QStringLiteral("Model paths"));
    const auto moonshine = read.optionalObject(QStringLiteral("moonshine"));
    const auto transducer = read.optionalObject(QStringLiteral("transducer"));
    // Equal flags mean both or neither, and both cases throw. Past this point a missing Moonshine
    // object proves that the transducer is there, which the else branch below relies on.
    if (moonshine.has_value() == transducer.has_value()) {
        throw FormatException(QStringLiteral("A model set names exactly one model family."));
    }
    LocalTranscriptionModelPaths paths;
    paths.engineLabel = read.requiredString(QStringLiteral("engineLabel"));
    if (moonshine) {
        paths.moonshine = MoonshineModelPaths::fromJson(*moonshine);
    } else {
        paths.transducer = TransducerModelPaths::fromJson(*transducer);
    }
    return paths;
}
