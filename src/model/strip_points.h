// The pan and reverb sends of one slot at one time index, as the Faders
// window's pan fields and the Effects window's send fields edit them: the
// value in effect there (from the slot's points, through the automation
// arithmetic, or the static value when it has none), a typed value stored
// into the point there, into a new point, or into the static value, and
// the strip command that makes or removes the point at an index. Plain
// logic: the windows call it and show what it says.
#pragma once

#include <string>

#include "model/model.h"

// The static value of a slot's pan or send (which holds where the slot has
// no point of it): the pan in percent; a send's level in dB, silence when
// the send is off.
double StaticValue(PointParam param, int slot);
// The value of param in effect for the slot at the time of the index.
double ValueInEffect(PointParam param, int slot, int index);
// True when the slot has a point of param at the index (whether or not the
// index is in use).
bool PointAt(PointParam param, int slot, int index);

// What a typed value did.
enum class TypedValue {
  EditedPoint,  // the slot's point at the index
  AddedPoint,   // a new point at the index: the slot's param is automated
  Static,       // the static value: the slot has no point of param
};
// Stores a typed pan or send level of the slot at the index, and says on
// the status line what happened ("Pan point of channel 3 added at time
// index 5: 40"). A send typed into its static value also switches it on
// when on is set (the Effects window's toggle).
TypedValue StoreTypedValue(PointParam param, int slot, int index, double value);
// The strip command: with add, makes a point of param at the index holding
// the value in effect there (so nothing heard changes until it is moved);
// without, removes the point at the index. Says what it did.
void SetPointAt(PointParam param, int slot, int index, bool add);
// "channel 3", "submix 2".
std::string PointSlotName(int slot);
