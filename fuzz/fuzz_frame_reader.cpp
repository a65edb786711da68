#include "FuzzReaders.h"
#include "protocol/FrameReader.h"
#include "protocol/TalvoProtocolException.h"

#include <cstddef>
#include <cstdint>

// A byte stream from the server, arriving in chunks whose sizes the first input byte chooses:
// every frame cut out of it is within the limits, and its payload goes through every reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t chunk = size_t(data[0] % 64) + 1;
    FrameReader reader;
    for (size_t at = 1; at < size; at += chunk) {
        reader.append(QByteArrayView(reinterpret_cast<const char *>(data) + at, qsizetype(std::min(chunk, size - at))));
        try {
            while (auto frame = reader.next()) {
                if (frame->flags != 0 || frame->payload.size() > ProtocolFrame::maxPayload) {
                    __builtin_trap();
                }
                try {
                    FuzzReaders::readEverything(tlvDecode(frame->payload));
                } catch (const TalvoError &) {
                }
            }
        } catch (const TalvoProtocolException &) {
            return 0; // broken framing ends the stream
        }
    }
    return 0;
}
