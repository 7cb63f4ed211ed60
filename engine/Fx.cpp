// DSP base classes: parameter take-over, block driving, event queue and segments.
#include "Fx.h"

#include <cmath>

#include "KaLog.h"
#include "KaMem.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kInitialParamCapacity = 16;
constexpr uint32_t kInitialQueueCapacity = 4;
constexpr int kMaxChannels = 4;

int clampChannels(int n)
{
    return n < 0 ? 0 : (n > kMaxChannels ? kMaxChannels : n);
}

// Copies up to four channel pointers into a fixed local array.
void copyPointers(float* (&dst)[kMaxChannels], float* const* src, int n)
{
    // Slots without a channel become null, which advancePointers skips. Working on a copy lets the
    // callers step through a block without changing the pointer array they were given.
    for (int i = 0; i < kMaxChannels; ++i)
        dst[i] = (src != nullptr && i < n) ? src[i] : nullptr;
}

void advancePointers(float* (&ptrs)[kMaxChannels], size_t n)
{
    for (float*& p : ptrs)
        if (p != nullptr)
            p += n;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ArrayList

bool ArrayList::init(size_t elementSizeBytes, uint32_t initialCapacity, bool canGrow)
{
    // Frees an earlier buffer, so init may be called again. Element size and growability are set
    // before anything can fail, because a later push needs them to retry the allocation.
    release();
    elementSize = elementSizeBytes;
    growable = canGrow;
    // A capacity of 0 is a valid start that leaves the allocation to the first push; an element
    // size of 0 is refused.
    if (elementSizeBytes == 0 || initialCapacity == 0)
        return elementSizeBytes != 0;
    if (initialCapacity > SIZE_MAX / elementSizeBytes)
        return false;
    buffer = static_cast<unsigned char*>(KaMemAlloc(initialCapacity * elementSizeBytes));
    if (buffer == nullptr)
        return false;
    capacity = initialCapacity;
    return true;
}

void ArrayList::release()
{
    KaMemFree(buffer);
    buffer = nullptr;
    capacity = 0;
    count = 0;
    readIndex = 0;
    writeIndex = 0;
}

bool ArrayList::push(const void* element)
{
    if (elementSize == 0 || element == nullptr)
        return false;

    // Also true for a list without a buffer, where both are 0, so the first push takes the same
    // path as a full list.
    if (count == capacity)
    {
        bool grown = false;
        if (growable)
        {
            const uint32_t newCapacity = capacity == 0 ? kInitialQueueCapacity : capacity * 2u;
            if (KaLogGetLevel() >= kKaLogDebug)
                KaLogDebug("ArrayList", "growing array from %d to %d items", static_cast<int>(capacity),
                           static_cast<int>(newCapacity));
            unsigned char* bigger = nullptr;
            // The first test catches a doubling that wraps around in 32 bits, the second a byte
            // count that would overflow size_t.
            if (newCapacity > capacity && newCapacity <= SIZE_MAX / elementSize)
                bigger = static_cast<unsigned char*>(KaMemAlloc(newCapacity * elementSize));
            if (bigger != nullptr)
            {
                // Oldest first: from the read index to the end, then the part before it.
                const size_t tail = static_cast<size_t>(capacity - readIndex) * elementSize;
                const size_t head = static_cast<size_t>(readIndex) * elementSize;
                // A full ring has no unused slots, so two copies move everything. With capacity 4
                // and read index 3, slot 3 goes to the front and slots 0 .. 2 follow it. With
                // capacity 0 both sizes are 0 and the null buffer is not touched.
                if (tail > 0)
                    std::memcpy(bigger, buffer + head, tail);
                if (head > 0)
                    std::memcpy(bigger + tail, buffer, head);
                // The old capacity is also the number of elements just copied, so the next free
                // slot follows them; this must be read before capacity changes.
                writeIndex = capacity;
                readIndex = 0;
                KaMemFree(buffer);
                buffer = bigger;
                capacity = newCapacity;
                grown = true;
            }
            else if (KaLogGetLevel() >= kKaLogError)
            {
                // Keeping the old buffer and the newest element loses the least.
                KaLogError("ArrayList", "could not grow array from %d to %d items, discarding oldest",
                           static_cast<int>(capacity), static_cast<int>(newCapacity));
            }
        }
        else if (KaLogGetLevel() >= kKaLogDebug)
        {
            KaLogDebug("ArrayList", "array full (%d items), discarding oldest", static_cast<int>(capacity));
        }

        if (!grown)
        {
            // Without a buffer there is nothing to drop, and the modulo below would divide by
            // zero.
            if (capacity == 0)
                return false;
            // In a full ring the write index equals the read index, so stepping past the oldest
            // element frees exactly the slot written next.
            readIndex = (readIndex + 1u) % capacity;
            --count;
        }
    }

    std::memcpy(buffer + static_cast<size_t>(writeIndex) * elementSize, element, elementSize);
    writeIndex = (writeIndex + 1u) % capacity;
    ++count;
    return true;
}

bool ArrayList::pop(void* element)
{
    if (count == 0)
        return false;
    // A null destination discards the oldest element without copying it.
    if (element != nullptr)
        std::memcpy(element, buffer + static_cast<size_t>(readIndex) * elementSize, elementSize);
    readIndex = (readIndex + 1u) % capacity;
    --count;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Fx

Fx::Fx(const char* objectName, float rate, int inputs, int outputs)
    : name(objectName != nullptr ? objectName : ""), paramCapacity(kInitialParamCapacity), paramCount(0),
      params(nullptr), sampleRate(rate), numIn(clampChannels(inputs)), numOut(clampChannels(outputs)),
      numSc(0), blockLength(0), blockPosition(0), started(false), blockMode(false), noCarry(false),
      postHook(false), interpEnabled(true), allocFailed(false)
{
    params = static_cast<FxParam**>(KaMemCalloc(sizeof(FxParam*) * kInitialParamCapacity));
    if (params == nullptr)
    {
        // With capacity 0 the next addParam tries to allocate again, but the object stays marked
        // as failed even if that succeeds.
        paramCapacity = 0;
        markAllocFailed();
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("Fx", "%s: could not allocate the parameter list", name);
    }
}

Fx::~Fx()
{
    // Only the pointer array is freed; the FxParam records it points to are not.
    KaMemFree(params);
    params = nullptr;
}

void Fx::reset()
{
    prepare(false);
    // Makes the next run call prepare(true) again before it processes anything.
    started = false;
    clear();
}

void Fx::postProcess(float* const*, float* const*, size_t) {}
void Fx::preBlock() {}
void Fx::prepare(bool) {}
void Fx::clear()
{
    clearState();
}
void Fx::clearState() {}
void Fx::sidechainChanged() {}
bool Fx::isIdle()
{
    return true;
}
void Fx::spareHook() {}

bool Fx::addParam(FxParam* param, const char* paramName, float minValue, float maxValue, float defaultVal,
                  FxParamCallback cb)
{
    if (param == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("Fx", "%s: addParam without a parameter", name);
        return false;
    }

    param->name = paramName != nullptr ? paramName : "";
    param->minimum = minValue;
    param->maximum = maxValue;
    param->defaultValue = defaultVal;
    param->value = defaultVal;
    param->pendingValue.store(defaultVal, std::memory_order_relaxed);
    param->dirty.store(0, std::memory_order_relaxed);
    param->callback = cb;
    param->owner = this;

    if (paramCount >= paramCapacity)
    {
        const int32_t newCapacity = paramCapacity > 0 ? paramCapacity * 2 : kInitialParamCapacity;
        FxParam** bigger =
            static_cast<FxParam**>(KaMemCalloc(sizeof(FxParam*) * static_cast<size_t>(newCapacity)));
        if (bigger == nullptr)
        {
            // Refuse the parameter rather than write past the array; the object is unusable.
            markAllocFailed();
            if (KaLogGetLevel() >= kKaLogError)
                KaLogError("Fx", "%s: could not grow the parameter list to %d entries, \"%s\" not added",
                           name, static_cast<int>(newCapacity), param->name);
            return false;
        }
        // After a failed construction params is null and the count 0, so there is nothing to copy.
        if (paramCount > 0)
            std::memcpy(bigger, params, sizeof(FxParam*) * static_cast<size_t>(paramCount));
        KaMemFree(params);
        params = bigger;
        paramCapacity = newCapacity;
    }

    params[paramCount++] = param;
    // The take-over calls a callback only when the value changes, so without this call the DSP
    // state would not reflect the default until the first different value.
    if (cb != nullptr)
        cb(param, this);
    return true;
}

bool Fx::setBlockMode(bool on, size_t blockLen)
{
    if (on && blockLen == 0)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("Fx", "%s: block mode needs a block length above 0", name);
        return false;
    }
    // Switching off keeps the stored block length. Either way the position returns to 0, so a
    // partly filled block is not continued.
    blockMode = on;
    if (on)
        blockLength = blockLen;
    blockPosition = 0;
    return true;
}

void Fx::takeOverParams()
{
    // A flag raised after this load is seen by the next block. The exchange reads the newest
    // raise, so every dirty flag set before it is visible to the loop below.
    if (paramsPending.load(std::memory_order_relaxed) == 0 ||
        paramsPending.exchange(0, std::memory_order_acquire) == 0)
        return;
    bool leftPending = false;
    // The owner's idle state is asked again for each parameter. If a callback queues an event on a
    // started InterpFx, that object is busy at once, and its remaining dirty parameters wait for a
    // later block.
    for (int32_t i = 0; i < paramCount; ++i)
    {
        FxParam* p = params[i];
        if (p == nullptr || p->dirty.load(std::memory_order_relaxed) == 0)
            continue;
        // A busy owner (for example one that is crossfading) leaves the value pending, and
        // the flag raised for a later block.
        if (p->owner != nullptr && !p->owner->isIdle())
        {
            leftPending = true;
            continue;
        }
        // The flag is cleared before the value is read. If the control side stores another value
        // in between, it raises the flag again and a later block takes that value, so the latest
        // change is not lost.
        int32_t expected = 1;
        if (!p->dirty.compare_exchange_strong(expected, 0, std::memory_order_acquire,
                                              std::memory_order_relaxed))
            continue;
        const float pending = p->pendingValue.load(std::memory_order_relaxed);
        // A non-finite value (corrupt state, hostile host) never reaches the DSP: the
        // flag is cleared and the current value stays.
        if (!std::isfinite(pending))
            continue;
        // Limits the value to the parameter's range: with bounds 0 and 1, a pending 5 becomes 1.
        // If the current value is already 1, the callback is not called.
        const float v = pending < p->minimum ? p->minimum : (pending < p->maximum ? pending : p->maximum);
        if (v != p->value)
        {
            p->value = v;
            if (p->callback != nullptr)
                p->callback(p, p->owner);
        }
    }
    // Without this the skipped parameters would wait until some other change raised the flag. An
    // exchange, unlike a plain store, keeps a control-side raise made during the loop visible to
    // the next acquiring exchange.
    if (leftPending)
        paramsPending.exchange(1, std::memory_order_relaxed);
}

void Fx::run(float* const* in, float* const* out, size_t frames)
{
    // Runs before started is set, so on the first block isRunning() is still false in the
    // callbacks and an InterpFx does not count as busy.
    takeOverParams();

    if (!started)
    {
        prepare(true);
        started = true;
    }

    // A block length of 0 could never complete a block: plain processing instead.
    if (!blockMode || blockLength == 0)
    {
        process(in, out, frames);
        if (postHook)
            postProcess(in, out, frames);
        return;
    }

    float* ins[kMaxChannels];
    float* outs[kMaxChannels];
    copyPointers(ins, in, numIn + numSc);
    copyPointers(outs, out, numOut);
    // The fields are public and the length can shrink between calls. A position beyond it would
    // make the unsigned subtraction below wrap to a huge count.
    if (blockPosition >= blockLength)
        blockPosition = 0;

    while (frames > 0)
    {
        if (blockPosition == 0 && !noCarry)
            preBlock();
        // Fixed blocks may span calls. With a length of 64 and 100 frames, the pieces are 64 and
        // 36; the next call first processes the missing 28 without another preBlock. With noCarry
        // the position returns to 0 after each piece and preBlock is not called.
        const size_t n = std::min(blockLength - blockPosition, frames);
        process(ins, outs, n);
        if (postHook)
            postProcess(ins, outs, n);
        advancePointers(ins, n);
        advancePointers(outs, n);
        blockPosition += n;
        if (blockPosition >= blockLength || noCarry)
            blockPosition = 0;
        frames -= n;
    }
}

// ---------------------------------------------------------------------------------------------
// InterpFx

InterpFx::InterpFx(float rate, int inputs, int outputs)
    : Fx("MaxiFx", rate, inputs, outputs), segFramesLeft(0), segLength(0), segStart(false)
{
    if (!eventQueue.init(sizeof(InterpFxEvent), kInitialQueueCapacity, true))
    {
        markAllocFailed();
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("Fx", "%s: could not allocate the event queue", name);
    }
}

InterpFx::~InterpFx() = default;

void InterpFx::setInterpLength(size_t) {}
void InterpFx::onSegmentEnd() {}
void InterpFx::onSegmentStart() {}

void InterpFx::pushEvent(InterpFxEvent event)
{
    eventQueue.push(&event);
}

void InterpFx::startSegment()
{
    // Only arms the segment. The start hook waits for segStart, so it runs in process, just before
    // the segment's first frames.
    segFramesLeft = segLength;
    segStart = true;
}

bool InterpFx::isIdle()
{
    // Before the first run the object counts as idle whatever is queued, so values can be taken
    // over directly.
    return !(started && (segFramesLeft > 0 || !eventQueue.isEmpty()));
}

void InterpFx::reset()
{
    if (segFramesLeft > 0 || !eventQueue.isEmpty())
    {
        // With interpolation off the queued events apply their settings at once.
        const bool wasEnabled = interpEnabled;
        interpEnabled = false;
        // Completes the current change first, then lets the queued ones follow in order. The loop
        // also drains events that are pushed by other events.
        onSegmentEnd();
        segFramesLeft = 0;
        InterpFxEvent event = nullptr;
        while (eventQueue.pop(&event))
            if (event != nullptr)
                event(this);
        // An event may have called startSegment; clearing the count again, and segStart below,
        // keeps a crossfade from surviving the reset.
        segFramesLeft = 0;
        interpEnabled = wasEnabled;
    }
    segStart = false;
    // Comes last because it clears started and the state, after the queued settings have been
    // applied.
    Fx::reset();
}

void InterpFx::process(float* const* in, float* const* out, size_t frames)
{
    float* ins[kMaxChannels];
    float* outs[kMaxChannels];
    copyPointers(ins, in, numIn + numSc);
    copyPointers(outs, out, numOut);

    // A running segment comes first, then one event, then steady processing, so crossfades never
    // overlap. With 512 frames, a segment length of 256 and one queued event that starts a
    // segment, the passes are the event (no frames), 256 interpolated frames and 256 steady ones.
    while (frames > 0)
    {
        if (segFramesLeft > 0)
        {
            if (segStart)
            {
                onSegmentStart();
                segStart = false;
            }
            // A segment longer than the call continues in the next one: 256 frames in calls of 100
            // run as 100, 100 and 56, with the end hook after the last piece.
            const size_t n = std::min(segFramesLeft, frames);
            processInterp(ins, outs, n);
            advancePointers(ins, n);
            advancePointers(outs, n);
            segFramesLeft -= n;
            frames -= n;
            if (segFramesLeft == 0)
                onSegmentEnd();
        }
        else if (!eventQueue.isEmpty())
        {
            InterpFxEvent event = nullptr;
            eventQueue.pop(&event);
            // An event uses up no frames. If it starts no segment, the next pass takes the
            // following event at the same sample position.
            if (event != nullptr)
                event(this);
        }
        else
        {
            processSteady(ins, outs, frames);
            frames = 0;
        }
    }
}
