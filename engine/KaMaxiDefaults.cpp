// The factory preset "Default" in record order (KaMaxiC.h). Its own file, so that a benchmark
// built against an older engine, which lacks it, can take it from here.
#include "KaMaxiC.h"

// Limiter, automatic release, no dither, sample peaks.
extern const float kKaMaxiDefaultValues[kKaMaxiNumParams] = {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1, 0};
