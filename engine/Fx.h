// DSP base classes of the engine: FxParam (the DSP side of one parameter and its lock-free
// hand-over from the control side), Fx (parameter list, take-over at the start of each block,
// driving the subclass), InterpFx (queue of deferred events and crossfade segments) and
// ArrayList (ring buffer of fixed-size elements, the event queue).
// Threads: construction, addParam and reset run while no block is processed; run, process,
// the parameter callbacks and the events run on the audio thread; FxParam::setPending is
// called by the control side (message thread, or the audio thread for host automation).
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class Fx;
struct FxParam;

// Applies a parameter's new value to the DSP state; owner is the Fx that registered it.
typedef void (*FxParamCallback)(FxParam* param, Fx* owner);

struct FxParam
{
    float value = 0.5f;    // current value in plain units, read by the DSP
    const char* name = ""; // DSP name, such as "thresh"
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.5f; // the control record copies value, bounds and default from here
    FxParamCallback callback = nullptr;
    Fx* owner = nullptr;                   // callback context; its isIdle() gates the take-over
    std::atomic<float> pendingValue{0.5f}; // written by the control side
    std::atomic<int32_t> dirty{0};         // 1 while a pending value waits to be taken over

    FxParam() = default;
    FxParam(const FxParam&) = delete;
    FxParam& operator=(const FxParam&) = delete;

    // Control side: store the value, then raise the flag with an exchange (a full barrier),
    // so the audio thread that sees the flag also sees the value; then the owner's flag.
    inline void setPending(float v);
};

// Ring buffer of fixed-size elements. A full growable list doubles its buffer (allocating);
// a full list that is not growable, or whose doubling fails, drops its oldest element.
// Not thread-safe: one thread uses it at a time.
struct ArrayList
{
    uint32_t writeIndex = 0; // where the next element goes
    uint32_t readIndex = 0;  // the oldest element
    uint32_t count = 0;      // elements held
    size_t elementSize = 0;  // bytes per element
    uint32_t capacity = 0;   // elements the buffer holds
    bool growable = false;
    unsigned char* buffer = nullptr; // capacity * elementSize bytes, owned

    ArrayList() = default;
    ~ArrayList() { release(); }
    ArrayList(const ArrayList&) = delete;
    ArrayList& operator=(const ArrayList&) = delete;

    // Allocates the buffer. Returns false (and leaves the list empty with capacity 0) when the
    // allocation fails; push then still tries to allocate on first use.
    bool init(size_t elementSizeBytes, uint32_t initialCapacity, bool canGrow);
    // Frees the buffer; the list is empty with capacity 0 afterwards.
    void release();
    // Appends a copy of elementSize bytes from element. Returns false only when the element
    // could not be stored at all (no buffer and none could be allocated).
    bool push(const void* element);
    // Copies the oldest element to element and removes it; false when the list is empty.
    bool pop(void* element);
    bool isEmpty() const { return count == 0; }
};

// Base of every DSP object. Virtual operations are declared in their slot order.
class Fx
{
public:
    // numIn and numOut are cut to 0..4. Check isValid() afterwards: the parameter array may
    // fail to allocate.
    Fx(const char* name, float sampleRate, int numIn, int numOut);
    virtual ~Fx();        // 0: frees the parameter array
    virtual void reset(); // 1
    virtual void process(float* const* in, float* const* out, size_t frames) = 0; // 2
    virtual void postProcess(float* const* in, float* const* out, size_t frames); // 3
    virtual void preBlock();                                                      // 4: start of a fixed block
    virtual void prepare(bool starting); // 5: true before the first block
    virtual void clear();                // 6: calls clearState
    virtual void clearState();           // 7: clear delay memories and state
    virtual void sidechainChanged();     // 8
    virtual bool isIdle();               // 9: may values be taken over now
    virtual void spareHook();            // 10: nothing calls it

    Fx(const Fx&) = delete;
    Fx& operator=(const Fx&) = delete;

    // The per-block entry: parameter take-over, then processing. in holds numIn + numSc
    // channel pointers, out numOut; they may be the same buffers.
    void run(float* const* in, float* const* out, size_t frames);

    // Fills param (value and pending value = default, owner = this), appends it and calls its
    // callback once. When the array cannot grow the parameter is refused: false, an error log,
    // and the object reports itself invalid; the parameter still holds its default.
    bool addParam(FxParam* param, const char* paramName, float minValue, float maxValue, float defaultVal,
                  FxParamCallback cb);

    // Block mode processes in fixed blocks of blockLen frames. Switching it on with a length of 0
    // is refused (returns false, nothing changes): such a block would never end.
    bool setBlockMode(bool on, size_t blockLen);

    // False when an allocation made at construction failed (here or in a subclass, which
    // calls markAllocFailed); such an object must not be run: its creator deletes it.
    bool isValid() const { return !allocFailed; }

    int getNumParams() const { return paramCount; }
    FxParam* getParam(int index) const { return index >= 0 && index < paramCount ? params[index] : nullptr; }

    // Public fields: the effect shell and the subclasses read and set them directly.
    const char* name;
    int32_t paramCapacity;
    int32_t paramCount;
    FxParam** params; // owned, zero-filled
    float sampleRate;
    int32_t numIn;        // at most 4
    int32_t numOut;       // at most 4
    int32_t numSc;        // numIn + numSc must not exceed 4
    size_t blockLength;   // block mode only
    size_t blockPosition; // frames already in the current fixed block
    bool started;         // set by the first run, cleared by reset
    bool blockMode;
    bool noCarry;       // block mode: every call starts a new block
    bool postHook;      // call postProcess after every process
    bool interpEnabled; // InterpFx: changes may be queued and crossfaded
    bool allocFailed;   // an allocation at construction failed
    // Raised after a parameter's dirty flag, always by an exchange, so that the take-over's
    // exchange synchronises with every raise before it; the take-over looks at the parameters
    // only when it finds this raised, so a block without changes costs one load.
    std::atomic<int32_t> paramsPending{0};

protected:
    void markAllocFailed() { allocFailed = true; }
    void takeOverParams();
};

void FxParam::setPending(float v)
{
    pendingValue.store(v, std::memory_order_relaxed);
    dirty.exchange(1, std::memory_order_seq_cst);
    if (owner != nullptr)
        owner->paramsPending.exchange(1, std::memory_order_release);
}

// Function queued on an InterpFx's event queue; it receives the object.
class InterpFx;
typedef void (*InterpFxEvent)(InterpFx* fx);

// Base of the maximizer: changes that must be crossfaded are queued as events and applied
// between sub-blocks, followed by a segment of segLength frames processed by processInterp.
class InterpFx : public Fx
{
public:
    // Name "MaxiFx". Check isValid(): the event queue buffer may fail to allocate.
    InterpFx(float sampleRate, int numIn, int numOut);
    ~InterpFx() override;

    void reset() override;                                                     // 1
    void process(float* const* in, float* const* out, size_t frames) override; // 2
    bool isIdle() override;                                                    // 9

    virtual void setInterpLength(size_t frames); // 11: nothing calls it
    virtual void processInterp(float* const* in, float* const* out, size_t frames) = 0; // 12
    virtual void processSteady(float* const* in, float* const* out, size_t frames) = 0; // 13
    virtual void onSegmentEnd();                                                        // 14
    virtual void onSegmentStart();                                                      // 15

    // Whether a change should be queued and crossfaded: started and interpolation enabled.
    bool isRunning() const { return started && interpEnabled; }
    // Appends an event to the queue (audio thread, or from a parameter callback).
    void pushEvent(InterpFxEvent event);
    // Called by an event that begins a crossfade: a segment of segLength frames starts.
    void startSegment();

    size_t segFramesLeft; // frames still to run through processInterp; 0 when no segment runs
    size_t segLength;     // frames of one segment, set by the subclass
    bool segStart;        // the next segment frame is the segment's first
    ArrayList eventQueue; // elements are InterpFxEvent
};
