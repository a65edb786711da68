/*
 * Looks up the bit-rate cap that goes with a preset; a value outside the enum gets no cap.
 */
#include "ui/remote/RdQualityPreset.h"

int rdQualityMaxBitrate(RdQualityPreset preset)
{
    switch (preset) {
    case RdQualityPreset::automatic: return 0;
    case RdQualityPreset::high: return 4'000'000;
    case RdQualityPreset::medium: return 2'000'000;
    case RdQualityPreset::low: return 800'000;
    }
    return 0;
}
