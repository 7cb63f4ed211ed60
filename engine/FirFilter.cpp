// Ring-buffer FIR filter used by the noise-shaping dither.
#include "FirFilter.h"

#include "KaLog.h"
#include "KaMem.h"

#include <cstring>

namespace
{
constexpr size_t kArrayBytes = sizeof(float) * (kFirFilterMaxOrder + 1);

void clearHistory(FirFilter* filter)
{
    // The ring itself is entries 0 .. order - 1. At order 0 FirFilterProcess still writes entry 0,
    // which the extra entry covers.
    std::memset(filter->history, 0, sizeof(float) * static_cast<size_t>(filter->order + 1));
    filter->historyPos = 0;
}
} // namespace

FirFilter* FirFilterCreate()
{
    FirFilter* filter = static_cast<FirFilter*>(KaMemCalloc(sizeof(FirFilter)));
    if (filter == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FirFilter", "FirFilterCreate: out of memory");
        return nullptr;
    }
    filter->history = static_cast<float*>(KaMemCalloc(kArrayBytes));
    filter->coefficients = static_cast<float*>(KaMemCalloc(kArrayBytes));
    if (filter->history == nullptr || filter->coefficients == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FirFilter", "FirFilterCreate: out of memory");
        FirFilterDestroy(filter);
        return nullptr;
    }
    filter->maxOrder = kFirFilterMaxOrder;
    filter->order = kFirFilterMaxOrder;
    filter->historyPos = 0;
    return filter;
}

void FirFilterDestroy(FirFilter* filter)
{
    if (filter == nullptr)
        return;
    FirFilterFree(filter);
    KaMemFree(filter);
}

void FirFilterFree(FirFilter* filter)
{
    if (filter == nullptr)
        return;
    KaMemFree(filter->history);
    KaMemFree(filter->coefficients);
    filter->history = nullptr;
    filter->coefficients = nullptr;
}

int FirFilterClampOrder(const FirFilter* filter, int order)
{
    if (order > filter->maxOrder)
        return filter->maxOrder;
    return order < 0 ? 0 : order;
}

void FirFilterSetOrder(FirFilter* filter, int order)
{
    filter->order = FirFilterClampOrder(filter, order);
    // The position must lie within the new ring. Kept at 50 while the order drops from 64 to 10,
    // it would make FirFilterProcess start at c[50] and sum stale inputs.
    clearHistory(filter);
}

void FirFilterReset(FirFilter* filter)
{
    clearHistory(filter);
}

void FirFilterSetCoeff(FirFilter* filter, const float* coefficients)
{
    if (filter == nullptr || filter->coefficients == nullptr || coefficients == nullptr)
    {
        // Without a filter there is no order to show: -1 stands in for it.
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FirFilter", "FirFilterSetCoeff: f %p b %p order %d", static_cast<void*>(filter),
                       static_cast<const void*>(coefficients), filter != nullptr ? filter->order : -1);
        return;
    }
    // The count comes from the current order, so the order is set first: at order 9 ten floats are
    // read from the caller, and entries above c[9] keep their old values.
    std::memcpy(filter->coefficients, coefficients, sizeof(float) * static_cast<size_t>(filter->order + 1));
}

float FirFilterProcess(FirFilter* filter, float x)
{
    const int n = filter->order;
    const int p = filter->historyPos;
    const float* c = filter->coefficients;
    float* h = filter->history;

    // Oldest to newest: the oldest input (at p) meets c[n], the newest meets c[1].
    float s = 0.0f;
    // With order 3 and position 1 this loop adds c[3] * h[1] and c[2] * h[2]; the next one adds
    // c[1] * h[0]. Splitting at the position avoids a wrap test for each sample.
    for (int j = p; j < n; ++j)
        s += c[n - (j - p)] * h[j];
    for (int j = 0; j < p; ++j)
        s += c[p - j] * h[j];

    // The slot's old input was needed for c[n], so x may replace it only after the sum. At order 0
    // both loops are skipped, the position returns to 0 and the result is c[0] * x.
    h[p] = x;
    int next = p + 1;
    if (next >= n)
        next = 0;
    filter->historyPos = next;
    return c[0] * x + s;
}
