// Single-channel FIR filter of up to 64th order, one sample per call: the error-feedback
// filter of the dither's noise shaping. C-style record with explicit create, set, process and
// free functions; memory through KaMem.
// Threads: created and freed outside processing; set and processed on the audio thread of
// the dither that owns it.
#pragma once

#include <cstdint>

constexpr int kFirFilterMaxOrder = 64;

struct FirFilter
{
    float* history;      // kFirFilterMaxOrder + 1 floats, owned: the last order inputs, a ring
    float* coefficients; // kFirFilterMaxOrder + 1 floats, owned: c0 .. c_order
    int32_t maxOrder;    // 64
    int32_t order;       // 0 .. maxOrder; order + 1 coefficients are in use
    int32_t historyPos;  // where the next input goes, which is also the oldest stored input
};

// Maximum order 64, order 64, position 0, zeroed arrays. Null (and an error line) when an
// allocation fails; nothing stays allocated then.
FirFilter* FirFilterCreate();
// Frees the arrays and the record. Null is ignored.
void FirFilterDestroy(FirFilter* filter);
// Frees the arrays and clears their pointers; the record stays. Null is ignored.
void FirFilterFree(FirFilter* filter);
// The order limited to 0 .. maximum order.
int FirFilterClampOrder(const FirFilter* filter, int order);
// Takes the clamped order and clears history entries 0 .. order and the position.
void FirFilterSetOrder(FirFilter* filter, int order);
// Clears history entries 0 .. order and the position.
void FirFilterReset(FirFilter* filter);
// Copies order + 1 coefficients. Copies nothing (and logs an error) when the filter, its
// coefficient array or the given pointer is null.
void FirFilterSetCoeff(FirFilter* filter, const float* coefficients);
// y = c0 x[n] + c1 x[n-1] + ... + c_order x[n-order]; allocates nothing.
float FirFilterProcess(FirFilter* filter, float x);
