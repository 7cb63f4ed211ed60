// The dB values behind the editor's meter bars: a plain value, a level that is held while
// readings are valid and falls back to its floor when they stop (KaValidMeterVal), and a peak
// that is held and then falls (KaPeakIndMeterVal). A changed flag tells the editor when to
// repaint. Readings that are not finite count as invalid. Plain objects, message thread.
#pragma once

class KaMeterVal
{
public:
    // The clock of the hold times, in seconds (FxGetTimeSeconds unless replaced).
    using Clock = double (*)();

    KaMeterVal(float floor, bool lowerIsMore);
    virtual ~KaMeterVal();

    virtual float get();
    virtual void update(float reading, bool valid);
    virtual void reset();

    // Returns the changed flag and clears it.
    bool takeChanged();
    float getFloor() const { return floor; }
    void setClock(Clock newClock) { clock = newClock; }

protected:
    double now() const { return clock(); }

    float value;
    float floor;
    bool lowerIsMore;
    bool changed = false;
    Clock clock;
};

// Holds the last valid reading; hold milliseconds after readings stop it drops to the floor.
class KaValidMeterVal : public KaMeterVal
{
public:
    KaValidMeterVal(float floor, bool lowerIsMore);

    float get() override;
    void update(float reading, bool valid) override;
    void reset() override;

    void setHold(int milliseconds) { hold = milliseconds; }

private:
    void expire();

    bool valid = false;
    double time = 0.0;
    int hold = 200;
};

// Peak hold: a new peak is held for hold milliseconds, then falls at fallRate dB per second
// (or drops to the floor at once with fall off).
class KaPeakIndMeterVal : public KaMeterVal
{
public:
    enum State
    {
        kIdle = 0,
        kHolding = 1,
        kFalling = 2
    };

    KaPeakIndMeterVal(float floor, float fallRate);

    float get() override;
    void update(float reading, bool valid) override;
    void reset() override;

    void setHold(int milliseconds) { hold = milliseconds; }
    void setFall(bool on) { fall = on; }
    int getState() const { return state; }

private:
    void decay();

    int hold = 500;
    bool fall = true;
    float fallRate;
    int state = kIdle;
    double time = 0.0;
    float fallStart = 0.0f;
};
