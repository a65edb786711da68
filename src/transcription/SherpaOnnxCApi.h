/*
 * Declares, in C linkage, the configuration, audio and result structures and the function pointer
 * types through which offline recognition calls the sherpa-onnx library. Configuration nests by
 * value: the recogniser configuration embeds the feature, model, language model and homophone
 * replacer structures, and the model configuration embeds one structure for each model family. The
 * function types follow the order of use: read a wave, create a recogniser and a stream, feed
 * samples, decode, fetch the result, then destroy what was created. The checks at the end pin the
 * resulting layout on x86-64.
 */
#pragma once

// The part of the sherpa-onnx C API (libsherpa-onnx-c-api.so) that offline recognition uses, for
// exactly the library version named below. The library ships without a header; these declarations
// follow its published C API. Structures are passed by pointer and read whole by the library, so
// every member of every embedded structure must be present, in order, even for model families the
// program never uses. A different library version may lay them out differently: the loader refuses
// any version but this one.

#include <cstdint>

namespace SherpaOnnxCApi {
// SherpaOnnxLibrary::load compares this for exact equality with what the library reports, and
// candidatePaths builds the install folder name from it. A change here therefore moves the search
// path as well, and calls for checking each structure and offset below again.
inline constexpr const char *libraryVersion = "1.13.4";
inline constexpr const char *libraryFileName = "libsherpa-onnx-c-api.so";
} // namespace SherpaOnnxCApi

extern "C" {

// Two 32-bit members fill 8 bytes exactly, so the model configuration that follows it in the
// recogniser configuration starts at offset 8 without padding.
struct SherpaOnnxFeatureConfig
{
    int32_t sample_rate;
    int32_t feature_dim;
};

struct SherpaOnnxHomophoneReplacerConfig
{
    const char *dict_dir;
    const char *lexicon;
    const char *rule_fsts;
};

struct SherpaOnnxOfflineTransducerModelConfig
{
    const char *encoder;
    const char *decoder;
    const char *joiner;
};

struct SherpaOnnxOfflineParaformerModelConfig
{
    const char *model;
};

struct SherpaOnnxOfflineNemoEncDecCtcModelConfig
{
    const char *model;
};

// Four pointers and three 32-bit integers come to 44 bytes on x86-64. Pointer alignment pads that
// to 48, and the offset of tokens in the model configuration depends on this.
struct SherpaOnnxOfflineWhisperModelConfig
{
    const char *encoder;
    const char *decoder;
    const char *language;
    const char *task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
};

struct SherpaOnnxOfflineCanaryModelConfig
{
    const char *encoder;
    const char *decoder;
    const char *src_lang;
    const char *tgt_lang;
    int32_t use_pnc;
};

struct SherpaOnnxOfflineCohereTranscribeModelConfig
{
    const char *encoder;
    const char *decoder;
    const char *language;
    int32_t use_punct;
    int32_t use_itn;
};

struct SherpaOnnxOfflineFireRedAsrModelConfig
{
    const char *encoder;
    const char *decoder;
};

struct SherpaOnnxOfflineFireRedAsrCtcModelConfig
{
    const char *model;
};

struct SherpaOnnxOfflineMoonshineModelConfig
{
    const char *preprocessor;
    const char *encoder;
    const char *uncached_decoder;
    const char *cached_decoder;
    const char *merged_decoder;
};

struct SherpaOnnxOfflineTdnnModelConfig
{
    const char *model;
};

// The pointer and the float take 12 bytes, padded to 16, which puts decoding_method at 512 + 16 =
// 528 in the recogniser configuration.
struct SherpaOnnxOfflineLMConfig
{
    const char *model;
    float scale;
};

struct SherpaOnnxOfflineSenseVoiceModelConfig
{
    const char *model;
    const char *language;
    int32_t use_itn;
};

struct SherpaOnnxOfflineDolphinModelConfig
{
    const char *model;
};

struct SherpaOnnxOfflineZipformerCtcModelConfig
{
    const char *model;
};

struct SherpaOnnxOfflineWenetCtcModelConfig
{
    const char *model;
};

struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig
{
    const char *model;
};

// Members of 4 and 8 bytes are mixed, so their order matters as much as their number. The four
// 32-bit members in the middle fill 16 bytes and leave language aligned, while itn stands alone
// and is followed by 4 bytes of padding before hotwords.
struct SherpaOnnxOfflineFunASRNanoModelConfig
{
    const char *encoder_adaptor;
    const char *llm;
    const char *embedding;
    const char *tokenizer;
    const char *system_prompt;
    const char *user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char *language;
    int32_t itn;
    const char *hotwords;
};

// The five 32-bit members take 20 bytes after four pointers, so 4 bytes of padding come before
// hotwords: it sits at offset 56 and the whole takes 64 bytes.
struct SherpaOnnxOfflineQwen3ASRModelConfig
{
    const char *conv_frontend;
    const char *encoder;
    const char *decoder;
    const char *tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char *hotwords;
};

struct SherpaOnnxOfflineMedAsrCtcModelConfig
{
    const char *model;
};

// The families are embedded by value, not by pointer, so each takes its full room even when
// unused, and a change in one shifts everything after it. One more pointer in the whisper
// structure, for example, would move tokens from 96 to 104.
struct SherpaOnnxOfflineModelConfig
{
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineParaformerModelConfig paraformer;
    SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineTdnnModelConfig tdnn;
    const char *tokens;
    int32_t num_threads;
    int32_t debug;
    const char *provider;
    const char *model_type;
    const char *modeling_unit;
    const char *bpe_vocab;
    const char *telespeech_ctc;
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
    SherpaOnnxOfflineDolphinModelConfig dolphin;
    SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
    SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
    SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

// The root structure handed to the function that creates a recogniser. Its strings are plain
// pointers that own nothing, so the caller must keep the text behind them alive at least until
// that call returns.
struct SherpaOnnxOfflineRecognizerConfig
{
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;
    const char *decoding_method;
    int32_t max_active_paths;
    const char *hotwords_file;
    float hotwords_score;
    const char *rule_fsts;
    const char *rule_fars;
    float blank_penalty;
    SherpaOnnxHomophoneReplacerConfig hr;
};

// Owned by the library; only read here.
struct SherpaOnnxOfflineRecognizerResult
{
    const char *text;
    float *timestamps;
    int32_t count;
    const char *tokens;
    const char *const *tokens_arr;
    const char *json;
    const char *lang;
    const char *emotion;
    const char *event;
    float *durations;
    float *ys_log_probs;
    const float *segment_timestamps;
    const float *segment_durations;
    const char *segment_texts;
    const char *const *segment_texts_arr;
    // This count ends at byte 124, and 4 bytes of tail padding bring the structure to 128.
    int32_t segment_count;
};

// The samples pointer belongs to the wave it came with. Copy the samples, or finish with them,
// before the wave goes back to the library through the free function.
struct SherpaOnnxWave
{
    const float *samples;
    int32_t sample_rate;
    int32_t num_samples;
};

// Left incomplete on purpose: the program holds only pointers to these two types, so it can
// neither build nor delete one and has to go through the library's create and destroy functions.
struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

using SherpaOnnxGetVersionStrFn = const char *(*)();
using SherpaOnnxReadWaveFn = const SherpaOnnxWave *(*)(const char *filename);
using SherpaOnnxFreeWaveFn = void (*)(const SherpaOnnxWave *wave);
using SherpaOnnxCreateOfflineRecognizerFn =
    const SherpaOnnxOfflineRecognizer *(*)(const SherpaOnnxOfflineRecognizerConfig *config);
using SherpaOnnxDestroyOfflineRecognizerFn = void (*)(const SherpaOnnxOfflineRecognizer *recognizer);
using SherpaOnnxCreateOfflineStreamFn =
    const SherpaOnnxOfflineStream *(*)(const SherpaOnnxOfflineRecognizer *recognizer);
using SherpaOnnxDestroyOfflineStreamFn = void (*)(const SherpaOnnxOfflineStream *stream);
using SherpaOnnxOfflineStreamSetOptionFn = void (*)(const SherpaOnnxOfflineStream *stream, const char *key,
                                                    const char *value);
using SherpaOnnxAcceptWaveformOfflineFn = void (*)(const SherpaOnnxOfflineStream *stream, int32_t sample_rate,
                                                   const float *samples, int32_t n);
using SherpaOnnxDecodeOfflineStreamFn = void (*)(const SherpaOnnxOfflineRecognizer *recognizer,
                                                 const SherpaOnnxOfflineStream *stream);
using SherpaOnnxGetOfflineStreamResultFn =
    const SherpaOnnxOfflineRecognizerResult *(*)(const SherpaOnnxOfflineStream *stream);
using SherpaOnnxDestroyOfflineRecognizerResultFn = void (*)(const SherpaOnnxOfflineRecognizerResult *result);

} // extern "C"

// Sizes and offsets of this version's layout on x86-64, taken from the library's own declarations:
// a slip in the member lists above fails the build instead of corrupting the library's reads.
#if defined(__x86_64__) || defined(_M_X64)
#include <cstddef>
// The last member, cohere_transcribe, starts at 472 and takes 32 bytes, which gives 504.
static_assert(sizeof(SherpaOnnxOfflineModelConfig) == 504);
// The five families before it take 24 + 8 + 8 + 48 + 8 = 96 bytes.
static_assert(offsetof(SherpaOnnxOfflineModelConfig, tokens) == 96);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, moonshine) == 176);
static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 608);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config) == 8);
// The model configuration starts at 8 and takes 504 bytes, so the next member starts at 512.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config) == 512);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method) == 528);
// blank_penalty is a float at 576, and 4 bytes of padding bring the next pointer to 584.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hr) == 584);
static_assert(sizeof(SherpaOnnxOfflineRecognizerResult) == 128);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, lang) == 48);
static_assert(sizeof(SherpaOnnxWave) == 16);
#endif
