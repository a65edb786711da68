/*
 * Checks the sherpa-onnx C structure that OfflineRecognizerConfig fills from a set of model paths
 * and a processor count. One test maps processor counts to thread counts, one pins the decoding
 * values, and one compares the path fields for the transducer and moonshine families. The string
 * fields are plain C pointers, so a helper turns them into text that keeps a null pointer apart
 * from an empty string, and the tests rely on that difference.
 */
#include "support/TestRegistry.h"
#include "transcription/OfflineRecognizerConfig.h"

#include <QTest>

// Lets a data column hold a set of model paths, as the test of the model families needs.
Q_DECLARE_METATYPE(LocalTranscriptionModelPaths)

namespace {

// Only the BPE path varies between callers. The values stand in the order tokens, encoder,
// decoder, joiner and BPE model.
LocalTranscriptionModelPaths transducer(std::optional<QString> bpe)
{
    return LocalTranscriptionModelPaths::forTransducer(
        {"/m/tokens.txt", "/m/encoder.int8.onnx", "/m/decoder.int8.onnx", "/m/joiner.int8.onnx", bpe});
}

// A null pointer becomes "<null>", while "" stays empty. A comparison with QString() therefore
// passes for an empty string but fails for a null pointer.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QStringLiteral("<null>");
}

} // namespace

class TestOfflineRecognizerConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threadsFollowTheProcessorCount_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("threads");
        // One and four processors both give two threads, so two is the lower bound even where
        // there are fewer processors. Six and 64 both give four, so the count stops growing there.
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("6") << 6 << 4;
        QTest::newRow("64") << 64 << 4;
    }

    void threadsFollowTheProcessorCount()
    {
        QFETCH(int, processors);
        QFETCH(int, threads);
        const OfflineRecognizerConfig config(transducer(std::nullopt), processors);
        QCOMPARE(config.get().model_config.num_threads, threads);
    }

    void decodingSettingsAreFixed()
    {
        // The count of 8 has no bearing on the values checked below. config has to stay alive
        // while c is read, because the structure holds bare character pointers.
        const OfflineRecognizerConfig config(transducer(std::nullopt), 8);
        const SherpaOnnxOfflineRecognizerConfig &c = config.get();
        QCOMPARE(c.feat_config.sample_rate, 16000);
        QCOMPARE(c.feat_config.feature_dim, 80);
        // Greedy search follows a single path, so max_active_paths has no effect with it; its
        // value is pinned all the same, like the other unused settings.
        QCOMPARE(text(c.decoding_method), QStringLiteral("greedy_search"));
        QCOMPARE(c.max_active_paths, 4);
        // Here and in the other comparisons with QString(), the field must point to an empty
        // string; a null pointer would come out as "<null>" and fail.
        QCOMPARE(text(c.lm_config.model), QString());
        QCOMPARE(c.lm_config.scale, 1.0f);
        QCOMPARE(text(c.hotwords_file), QString());
        QCOMPARE(c.hotwords_score, 1.5f);
        QCOMPARE(text(c.rule_fsts), QString());
        QCOMPARE(text(c.rule_fars), QString());
        QCOMPARE(c.blank_penalty, 0.0f);
        QCOMPARE(text(c.model_config.provider), QStringLiteral("cpu"));
        QCOMPARE(c.model_config.debug, 0);
        QCOMPARE(text(c.model_config.model_type), QString());
    }

    void modelPartFollowsTheFamily_data()
    {
        QTest::addColumn<LocalTranscriptionModelPaths>("paths");
        QTest::addColumn<QStringList>(
            "expected"); // tokens, unit, bpe, encoder, decoder, joiner, preprocessor, moonshine encoder, uncached, cached, merged

        // With a BPE model the modelling unit has to be "bpe" as well. The five moonshine fields
        // at the end of the list stay null, because that family is not chosen.
        QTest::newRow("transducer with BPE") << transducer(QStringLiteral("/m/bpe.model"))
                                             << QStringList{"/m/tokens.txt",
                                                            "bpe",
                                                            "/m/bpe.model",
                                                            "/m/encoder.int8.onnx",
                                                            "/m/decoder.int8.onnx",
                                                            "/m/joiner.int8.onnx",
                                                            "<null>",
                                                            "<null>",
                                                            "<null>",
                                                            "<null>",
                                                            "<null>"};
        // Without a BPE model the unit and the vocabulary both become empty strings, not null, and
        // the remaining fields are the same as in the row above.
        QTest::newRow("transducer without BPE") << transducer(std::nullopt)
                                                << QStringList{"/m/tokens.txt",
                                                               "",
                                                               "",
                                                               "/m/encoder.int8.onnx",
                                                               "/m/decoder.int8.onnx",
                                                               "/m/joiner.int8.onnx",
                                                               "<null>",
                                                               "<null>",
                                                               "<null>",
                                                               "<null>",
                                                               "<null>"};
        // Here the transducer fields are null. Within the chosen family, a path that was not given
        // becomes an empty string: the preprocessor and the uncached and cached decoders, since
        // one merged decoder is used.
        QTest::newRow("moonshine, merged")
            << LocalTranscriptionModelPaths::forMoonshine(
                   {"/s/tokens.txt", std::nullopt, "/s/encode.onnx", std::nullopt, std::nullopt, "/s/decoder.onnx"})
            << QStringList{"/s/tokens.txt",  "", "", "<null>",         "<null>", "<null>", "",
                           "/s/encode.onnx", "", "", "/s/decoder.onnx"};
        // The reverse of the merged row: the preprocessor and both separate decoders are set, and
        // the merged decoder is the empty one.
        QTest::newRow("moonshine, split") << LocalTranscriptionModelPaths::forMoonshine(
            {"/s/tokens", "/s/preprocess.onnx", "/s/encode.onnx", "/s/uncached.onnx", "/s/cached.onnx", std::nullopt})
                                          << QStringList{"/s/tokens",
                                                         "",
                                                         "",
                                                         "<null>",
                                                         "<null>",
                                                         "<null>",
                                                         "/s/preprocess.onnx",
                                                         "/s/encode.onnx",
                                                         "/s/uncached.onnx",
                                                         "/s/cached.onnx",
                                                         ""};
    }

    void modelPartFollowsTheFamily()
    {
        QFETCH(LocalTranscriptionModelPaths, paths);
        QFETCH(QStringList, expected);
        const OfflineRecognizerConfig config(paths, 8);
        const SherpaOnnxOfflineModelConfig &m = config.get().model_config;
        // The comparison goes by position, so this order must match the lists in the data rows. A
        // new field has to be added at the same place here and in all four rows.
        const QStringList actual{text(m.tokens),
                                 text(m.modeling_unit),
                                 text(m.bpe_vocab),
                                 text(m.transducer.encoder),
                                 text(m.transducer.decoder),
                                 text(m.transducer.joiner),
                                 text(m.moonshine.preprocessor),
                                 text(m.moonshine.encoder),
                                 text(m.moonshine.uncached_decoder),
                                 text(m.moonshine.cached_decoder),
                                 text(m.moonshine.merged_decoder)};
        QCOMPARE(actual, expected);
        // Every other model family stays unset.
        QCOMPARE(text(m.whisper.encoder), QStringLiteral("<null>"));
        // These fields are null rather than empty, just as the transducer fields are when
        // moonshine is chosen.
        QCOMPARE(text(m.sense_voice.model), QStringLiteral("<null>"));
        QCOMPARE(text(m.paraformer.model), QStringLiteral("<null>"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestOfflineRecognizerConfig)
#include "tst_offlinerecognizerconfig.moc"
