/*
 * Turns a captured exception into notice text by rethrowing it and choosing by type and protocol
 * code.
 */
#include "ui/chatlist/ListErrorText.h"

#include "platform/AsyncTask.h"
#include "protocol/TalvoProtocolException.h"
#include "ui/chatlist/ChatListTexts.h"

namespace ListErrorText {

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &protocol) {
        // An error without a code becomes -1, which matches neither case, and so shows its own
        // message.
        switch (protocol.code().value_or(-1)) {
        case 11:
            return ChatListTexts::userNotFound();
        case 12:
            return ChatListTexts::permissionDenied();
        default:
            return protocol.message();
        }
    } catch (...) {
        return describeException(std::current_exception());
    }
}

} // namespace ListErrorText
