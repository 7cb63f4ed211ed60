// The interface through which the processor and the editor report parameter edits to the
// preset manager, so the active bank follows every change and every user edit gets an undo
// step. Values are plain parameter units (dB, ms, bits, shape index, 0 or 1), never
// normalised. Every call arrives on the message thread; host automation never calls it.
//
// Calling contract:
// - a single edit outside an open edit is wrapped in beginEdit/endEdit (its own undo step);
// - a slider gesture brackets all its movements in one beginEdit/endEdit;
// - edits do not nest: the first endEdit closes the edit.
#pragma once

class ParamEditIFace
{
public:
    virtual ~ParamEditIFace() = default;

    // An edit begins.
    virtual void beginEdit() = 0;
    // Parameter index now has this plain value; fromProcessor is true when the processor
    // already holds the value.
    virtual void paramChanged(int index, float plainValue, bool fromProcessor) = 0;
    // The edit ends.
    virtual void endEdit() = 0;
    // An edit is open.
    virtual bool isEditing() = 0;
};
