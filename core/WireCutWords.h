// Words about the wires an edit cuts: how an item is named in them, and the
// collector that gathers the cuts instead of telling them on the log.
//
// VerifyInputIntegrity (core/IPDViewItem.cpp) cuts the wires whose types no
// longer fit. Outside a collector it tells them on the log once the step
// that cut them is accepted into the undo history, promising Undo where the
// program offers it (UndoWordsForCuts, host/params/ParamWire.h); a cut the
// hold is not recording is not told.
#pragma once

#include <string>
#include <utility>
#include <vector>

class IPDViewItem;
class ReferenceTarget;

// The name an item's box shows in the Data View: its dynamic name while it
// uses one, otherwise its own name without the trailing space a default name
// keeps for its number ("Parameter "), or its class's default name while it
// has none. Words about an item name it so, not by its class.
std::string ShownBoxName(IPDViewItem* item);

// Gathers, for its lifetime, the wires that VerifyInputIntegrity cuts because
// their types no longer fit, instead of telling them on the log. A trial run
// that is cancelled afterwards uses it to learn what an operation would cut;
// an operation whose change does not stay in the undo history (it clears the
// history when done) uses it to tell the cuts itself, without the Undo that
// the log's words promise. Collectors nest; the innermost gathers.
class WireCutCollector {
public:
    struct Cut {
        ReferenceTarget* target = nullptr;  // the item whose input or filter lost its wire
        std::string text;                   // the wire: "Birth Height" into input 1 of "Rest Height"
    };
    WireCutCollector();
    ~WireCutCollector();
    WireCutCollector(const WireCutCollector&) = delete;
    WireCutCollector& operator=(const WireCutCollector&) = delete;

    const std::vector<Cut>& Cuts() const { return m_cuts; }
    // The innermost live collector, or null.
    static WireCutCollector* Current();
    void Add(ReferenceTarget* target, std::string text) { m_cuts.push_back({target, std::move(text)}); }

private:
    WireCutCollector* m_outer = nullptr;
    std::vector<Cut> m_cuts;
};
