// The interface through which the plug-in preset manager reaches the plug-in window that is
// attached to it, if any. The preset model belongs to the processor and outlives every
// window; a window attaches when it opens and detaches when it closes, so no preset code
// keeps a pointer into a window that is gone. Message thread only.
#pragma once

class PresetWindowIFace
{
public:
    virtual ~PresetWindowIFace() = default;

    // Sets host parameter index from a plain value and tells the host (a preset or bank
    // recall, the bypass button). Without a window the manager sets it on the processor.
    virtual void applyParamValue(int index, float plainValue) = 0;
    // A preset or bank was applied; mainSection is true for the product's own section.
    virtual void presetApplied(bool mainSection) = 0;
};
