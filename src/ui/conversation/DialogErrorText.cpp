/*
 * Turns the exception or code of a failed conversation action into one line of text in the active
 * language. describe() rethrows the stored exception to recover its type, then sends protocol
 * errors through a switch on their numeric code and media errors through a table of text codes;
 * anything else goes to describeException(). Transcript failures take a separate route over one
 * ordered table, which transcriptError() searches for an exact code and transcriptFailureText()
 * for a code inside a longer text.
 */
#include "ui/conversation/DialogErrorText.h"

#include "media/MediaTransferException.h"
#include "platform/AsyncTask.h"
#include "protocol/TalvoProtocolException.h"
#include "ui/conversation/ConversationTexts.h"

#include <QHash>

namespace DialogErrorText {

namespace {

QString protocolText(const TalvoProtocolException &error)
{
    const QString &message = error.message();
    // An error without a code becomes -1, which matches no case, so the server's own message is
    // shown. Codes 12 and 18 cover several situations each, told apart by English phrases in the
    // message.
    switch (error.code().value_or(-1)) {
    case 11:
        return ConversationTexts::userNotFound();
    case 12:
        return message.contains(QStringLiteral("Posting restricted")) ? ConversationTexts::postingRestricted()
                                                                       : ConversationTexts::permissionDenied();
    case 18:
        if (message.contains(QStringLiteral("You are already in another call."))) {
            return ConversationTexts::selfBusy();
        }
        if (message.contains(QStringLiteral("The other user is already in another call."))) {
            return ConversationTexts::peerBusy();
        }
        return ConversationTexts::someoneBusy();
    default:
        return message;
    }
}

QString mediaText(const MediaTransferException &error)
{
    using Text = QString (*)();
    // The table keeps functions rather than strings: it is built once, while the text is fetched
    // at each call and so follows a change of language.
    static const QHash<QString, Text> byCode{
        {QStringLiteral("encrypted_pm_media_not_supported"), ConversationTexts::encryptedMediaUnsupported},
        {QStringLiteral("attachment_too_large"), ConversationTexts::attachmentTooLarge},
        {QStringLiteral("unsupported_image_format"), ConversationTexts::unsupportedImage},
        {QStringLiteral("unsupported_video_format"), ConversationTexts::unsupportedVideo},
        {QStringLiteral("empty_attachment"), ConversationTexts::emptyAttachment},
    };
    // An unknown code yields a null function and falls through to the checks below. A known code
    // wins over the status: "attachment_too_large" sent with 413 gives the attachment text, not
    // the image one.
    if (const Text text = byCode.value(error.message())) {
        return text();
    }
    if (error.statusCode() == 413) {
        return ConversationTexts::imageTooLarge();
    }
    if (error.message().contains(QStringLiteral("No APP found"))) {
        return ConversationTexts::cannotOpenAttachment();
    }
    return error.describe();
}

} // namespace

QString describe(std::exception_ptr error)
{
    // The pointer must hold an exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &protocol) {
        return protocolText(protocol);
    } catch (const MediaTransferException &media) {
        return mediaText(media);
    } catch (...) {
        return describeException(std::current_exception());
    }
}

namespace {

using TextOf = QString (*)();

const QList<std::pair<QString, TextOf>> &transcriptTexts()
{
    // A list rather than a hash, because transcriptFailureText() takes the first code it finds and
    // so depends on the order.
    static const QList<std::pair<QString, TextOf>> byCode{
        {QStringLiteral("transcription_model_missing"), ConversationTexts::transcriptModelMissing},
        {QStringLiteral("moonshine_model_missing"), ConversationTexts::transcriptModelMissing},
        {QStringLiteral("transcription_pcm_wav_required"), ConversationTexts::transcriptWavRequired},
        {QStringLiteral("transcription_ffmpeg_missing"), ConversationTexts::transcriptFfmpegMissing},
        {QStringLiteral("transcription_audio_extraction_unsupported"), ConversationTexts::transcriptExtractionUnsupported},
        {QStringLiteral("transcription_audio_extract_failed"), ConversationTexts::transcriptExtractFailed},
        {QStringLiteral("transcription_media_unsupported"), ConversationTexts::transcriptMediaUnsupported},
    };
    return byCode;
}

} // namespace

QString transcriptError(const QString &code)
{
    for (const auto &[known, text] : transcriptTexts()) {
        if (known == code) {
            return text();
        }
    }
    return ConversationTexts::transcriptFailed();
}

QString transcriptFailureText(const QString &failure)
{
    for (const auto &[known, text] : transcriptTexts()) {
        if (failure.contains(known)) {
            return text();
        }
    }
    return ConversationTexts::transcriptFailed();
}

} // namespace DialogErrorText
