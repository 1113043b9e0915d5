// The serial card framing: settings from the first bytes, then chunks as the port would hand them
// over (cut at every 0xFF byte), all through one CardFraming so pending characters carry over.
#include "CardFraming.h"
#include "FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const bool dataCheck = input.takeBool();
    const bool diagnostics = input.takeBool();
    // Settings are clamped when read; the wider range here also covers values beyond the clamp.
    const int left = input.take<int8_t>();
    const int length = input.take<int8_t>();

    CardFraming framing;
    framing.setValidDigits(dataCheck, left, length);
    while (input.remaining() > 0) {
        const QByteArray chunk = input.takeUntil('\xFF');
        const CardFraming::Result result = framing.processChunk(chunk, diagnostics);
        // One number per carriage return, none longer than what is kept or asked for.
        if (result.cardNumbers.size() != chunk.count('\r'))
            std::abort();
        for (const QString &number : result.cardNumbers) {
            if (number.size() > CardFraming::MaxPending || (dataCheck && number.size() > qMax(length, 0)))
                std::abort();
        }
        if (framing.pending().size() > CardFraming::MaxPending)
            std::abort();
    }
    return 0;
}
