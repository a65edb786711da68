#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The files of a zipformer transducer speech model, as full paths.
struct TransducerModelPaths
{
    QString tokens;
    QString encoder;
    QString decoder;
    QString joiner;
    std::optional<QString> bpeModel;

    QJsonObject toJson() const;
    // Throws FormatException when a required path is missing.
    static TransducerModelPaths fromJson(const QJsonObject &json);

    friend bool operator==(const TransducerModelPaths &, const TransducerModelPaths &) = default;
};
