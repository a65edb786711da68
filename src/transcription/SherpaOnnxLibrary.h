#pragma once

#include "transcription/SherpaOnnxCApi.h"

#include <QString>
#include <QStringList>

// The sherpa-onnx C API library, loaded at run time. Only the version the declarations in
// SherpaOnnxCApi.h were written for is accepted.
class SherpaOnnxLibrary
{
public:
    // Where the library is looked for, in order: TALVO_SHERPA_ONNX_LIBRARY alone when it is set
    // (the library file or its folder), else beside the program, else the machine-wide install of
    // scripts/install-deps.sh.
    static QStringList candidatePaths();

    // Loads the first candidate that exists and resolves every function used. Throws
    // SpeechRecognizerException when none exists, it cannot be loaded, its version differs or a
    // function is missing.
    static SherpaOnnxLibrary load();

    const QString &path() const { return _path; }
    const QString &version() const { return _version; }

    SherpaOnnxReadWaveFn readWave = nullptr;
    SherpaOnnxFreeWaveFn freeWave = nullptr;
    SherpaOnnxCreateOfflineRecognizerFn createOfflineRecognizer = nullptr;
    SherpaOnnxDestroyOfflineRecognizerFn destroyOfflineRecognizer = nullptr;
    SherpaOnnxCreateOfflineStreamFn createOfflineStream = nullptr;
    SherpaOnnxDestroyOfflineStreamFn destroyOfflineStream = nullptr;
    SherpaOnnxOfflineStreamSetOptionFn offlineStreamSetOption = nullptr;
    SherpaOnnxAcceptWaveformOfflineFn acceptWaveformOffline = nullptr;
    SherpaOnnxDecodeOfflineStreamFn decodeOfflineStream = nullptr;
    SherpaOnnxGetOfflineStreamResultFn getOfflineStreamResult = nullptr;
    SherpaOnnxDestroyOfflineRecognizerResultFn destroyOfflineRecognizerResult = nullptr;

private:
    QString _path;
    QString _version;
};
