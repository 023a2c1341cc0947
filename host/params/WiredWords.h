// Words for a set that a wire refuses.
//
// A parameter that follows a wire takes its value from the wire's source: a
// set of it is refused by its block without a word. Every place a person
// sets such a value (a field of a rollout, a button that draws a new seed or
// converts a vector's coordinates) asks first and, where it follows, tells
// the person whom it follows and how to cut the wire, rather than leaving
// the value unchanged in silence.
#pragma once

#include "host/params/IParamBlock2.h"

#include <string>

class ParamWireControl;

// When parameter `id` of `pb` follows a wire: a warning on the host's log
// naming the parameter and its source by the names a person reads, and how
// to cut the wire; answers true. Otherwise says nothing and answers false.
bool TellFollowsWire(IParamBlock2* pb, ParamID id, int tabIndex = 0);
// How a person's words name a block's parameter: its local name and the
// object holding the block (`"Integer Value" of "Parameter 001"`).
std::string ParamWords(IParamBlock2* pb, ParamID id);
// The parameter a wire reads, named the same way.
std::string WireSourceWords(ParamWireControl* wire);
