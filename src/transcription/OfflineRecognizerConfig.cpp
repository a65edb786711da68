/*
 * Fills the recogniser's C configuration from a model set. The constructor sets the general
 * decoding values and leaves the threads and model files to _buildOfflineModelConfig. Each text
 * goes through _text, which stores the bytes in this object and returns a pointer to them, so the
 * structure is valid only while this object lives.
 */
#include "transcription/OfflineRecognizerConfig.h"

OfflineRecognizerConfig::OfflineRecognizerConfig(const LocalTranscriptionModelPaths &modelPaths, int processorCount)
{
    _config.feat_config.sample_rate = 16000;
    _config.feat_config.feature_dim = 80;
    _buildOfflineModelConfig(modelPaths, processorCount);
    // Settings without a value get an empty C string, not a null pointer: an empty QByteArray
    // still points to a terminating zero.
    _config.lm_config.model = _text({});
    _config.lm_config.scale = 1.0f;
    _config.decoding_method = _text(QStringLiteral("greedy_search"));
    _config.max_active_paths = 4;
    _config.hotwords_file = _text({});
    _config.hotwords_score = 1.5f;
    _config.rule_fsts = _text({});
    _config.rule_fars = _text({});
    _config.blank_penalty = 0.0f;
}

void OfflineRecognizerConfig::_buildOfflineModelConfig(const LocalTranscriptionModelPaths &modelPaths,
                                                       int processorCount)
{
    SherpaOnnxOfflineModelConfig &model = _config.model_config;
    // A count of 4 processors gives 2 threads and 8 give 4; even a single processor gets 2.
    model.num_threads = threadCountFor(processorCount);
    model.provider = _text(QStringLiteral("cpu"));
    model.debug = 0;
    model.model_type = _text({});
    model.modeling_unit = _text({});
    model.bpe_vocab = _text({});
    // The transducer wins if both families are set. Fields of the family not chosen stay zero from
    // the initialiser of _config.
    if (const auto &transducer = modelPaths.transducer) {
        model.tokens = _text(transducer->tokens);
        model.transducer.encoder = _text(transducer->encoder);
        model.transducer.decoder = _text(transducer->decoder);
        model.transducer.joiner = _text(transducer->joiner);
        // The unit and the vocabulary are set together or not at all; without the file both keep
        // the empty texts from above.
        if (transducer->bpeModel) {
            model.modeling_unit = _text(QStringLiteral("bpe"));
            model.bpe_vocab = _text(*transducer->bpeModel);
        }
    } else if (const auto &moonshine = modelPaths.moonshine) {
        model.tokens = _text(moonshine->tokens);
        // Absent files become empty texts, so a model with a merged decoder and no other optional
        // file passes three empty paths beside it.
        model.moonshine.preprocessor = _text(moonshine->preprocessor.value_or(QString()));
        model.moonshine.encoder = _text(moonshine->encoder);
        model.moonshine.uncached_decoder = _text(moonshine->uncachedDecoder.value_or(QString()));
        model.moonshine.cached_decoder = _text(moonshine->cachedDecoder.value_or(QString()));
        model.moonshine.merged_decoder = _text(moonshine->mergedDecoder.value_or(QString()));
    }
}

const char *OfflineRecognizerConfig::_text(const QString &text)
{
    // A deque never moves its elements, so earlier pointers stay valid as texts are added.
    return _texts.emplace_back(text.toUtf8()).constData();
}
