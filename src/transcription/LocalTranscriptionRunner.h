#pragma once

#include "transcription/LocalTranscriptionRequest.h"
#include "transcription/LocalTranscriptionResult.h"

class SherpaOnnxLibrary;

// Recognises one WAV file with the offline recogniser, synchronously. Runs inside the recogniser
// worker process, where a model that crashes the library cannot take the program down with it.
class LocalTranscriptionRunner
{
public:
    // Throws TranscriptionException (audio decode failed), SpeechRecognizerException (the
    // recogniser cannot be built from the model) or FileSystemException (no WAV file).
    static LocalTranscriptionResult run(const SherpaOnnxLibrary &library, const LocalTranscriptionRequest &request,
                                        int processorCount);
};
