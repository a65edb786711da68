/*
 * Builds the next record of a session by copying the whole record and laying the set changes over
 * it; the original stays as it was.
 */
#include "remote/RdSessionSnapshot.h"

RdSessionSnapshot RdSessionSnapshot::copyWith(const Changes &changes) const
{
    RdSessionSnapshot copy = *this;
    copy.state = changes.state.value_or(state);
    // Assigned only when set, since an unset change would otherwise wipe a known width.
    if (changes.screenWidth) {
        copy.screenWidth = changes.screenWidth;
    }
    if (changes.screenHeight) {
        copy.screenHeight = changes.screenHeight;
    }
    copy.fileChannelState = changes.fileChannelState.value_or(fileChannelState);
    copy.fileAccessState = changes.fileAccessState.value_or(fileAccessState);
    copy.fileAccessMode = changes.fileAccessMode.value_or(fileAccessMode);
    if (changes.errorText) {
        copy.errorText = changes.errorText;
    }
    return copy;
}
